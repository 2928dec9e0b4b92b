/*
 * Builds the three served files at the first lookup and finds them by exact path; later calls
 * point into the same unchanging array.
 */
#include "WebPage.h"

#include <array>

#include "BoardSvg.h"

namespace web {
namespace {

// The page's markup holds this where the board's picture goes.
constexpr std::string_view kBoardPlaceholder = "<!-- board -->";

std::string pageHtml() {
  std::string html(embeddedPageHtml());
  // Only the first placeholder is replaced; a page without one is served as it stands.
  const std::size_t at = html.find(kBoardPlaceholder);
  if (at != std::string::npos) html.replace(at, kBoardPlaceholder.size(), boardSvg(powerUpPicture()));
  return html;
}

}  // namespace

const PageFile* pageFile(std::string_view path) {
  // Static, so the returned pointers stay valid after the call.
  static const std::array<PageFile, 3> kFiles = {
      PageFile{"/", "text/html; charset=utf-8", pageHtml()},
      PageFile{"/page.js", "text/javascript; charset=utf-8", std::string(embeddedPageScript())},
      PageFile{"/page.css", "text/css; charset=utf-8", std::string(embeddedPageStyle())},
  };
  for (const PageFile& file : kFiles) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace web
