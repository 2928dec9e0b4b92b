// calcsim's version: the project's version and, when built from a clone,
// the git revision (written at build time).
#pragma once

namespace calcsim {

const char* version();

}  // namespace calcsim
