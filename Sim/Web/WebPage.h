// The page's files, built into calcsim from Sim/Web/page.
#pragma once

#include <string>
#include <string_view>

namespace web {

struct PageFile {
  std::string_view path;  // as requested: "/", "/page.js", "/page.css"
  std::string_view contentType;
  std::string body;
};

// The file served at `path`, or nullptr (the server answers 404).
const PageFile* pageFile(std::string_view path);

// The embedded sources, as generated at build time.
std::string_view embeddedPageHtml();
std::string_view embeddedPageScript();
std::string_view embeddedPageStyle();

}  // namespace web
