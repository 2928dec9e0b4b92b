# Writes OUTPUT: a C++ source with the page's files (HTML, SCRIPT, STYLE) as
# byte arrays, so that calcsim reads nothing from disk to serve them.
function(embed_bytes path name out)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
  string(REGEX REPLACE "((('[^']+',){24}))" "\\1\n    " body "${body}")
  set(${out} "${${out}}constexpr char k${name}[${bytes} + 1] = {\n    ${body}'\\0'};\n" PARENT_SCOPE)
endfunction()

set(code "// Generated from Sim/Web/page at build time: do not edit.\n#include \"WebPage.h\"\n\nnamespace web {\nnamespace {\n\n")
embed_bytes(${HTML} Html code)
embed_bytes(${SCRIPT} Script code)
embed_bytes(${STYLE} Style code)
string(APPEND code "\n}  // namespace\n\n"
  "std::string_view embeddedPageHtml() { return {kHtml, sizeof kHtml - 1}; }\n"
  "std::string_view embeddedPageScript() { return {kScript, sizeof kScript - 1}; }\n"
  "std::string_view embeddedPageStyle() { return {kStyle, sizeof kStyle - 1}; }\n\n"
  "}  // namespace web\n")
file(WRITE ${OUTPUT}.tmp "${code}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
