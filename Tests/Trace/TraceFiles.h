// Readers for the trace files, as a waveform viewer or an audio player would
// read them back: a Value Change Dump in file order, and 16-bit mono WAV.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tracefiles {

// The scope is the dotted path of the scopes open at the declaration.
struct VcdVar {
  std::string scope;  // "board.display"
  std::string name;
  std::string type;
  int width = 0;
};

// The name is already resolved from the identifier code. Vectors and reals keep their prefix
// letter, so a vector never compares equal to a plain "0" or "1".
struct VcdChange {
  std::uint64_t time;
  std::string name;
  std::string value;  // "0", "1", "z", "b0101", "r499.75"
};

// Malformed order or nesting is reported through the two flags instead of an exception, so a test
// has to check them itself.
struct Vcd {
  std::string timescale;
  std::map<std::string, VcdVar> vars;  // by identifier code
  std::vector<VcdChange> initial;      // $dumpvars
  std::vector<VcdChange> changes;      // in file order
  bool balancedScopes = false;
  bool timesAscending = true;
  std::uint64_t endTime = 0;  // the last timestamp

  // Scopes are ignored: if two variables share a name, the one with the lower identifier code is
  // returned. The pointer leads into this object's map and must not outlive it.
  const VcdVar* varNamed(const std::string& name) const {
    for (const auto& [code, var] : vars) {
      if (var.name == name) return &var;
    }
    return nullptr;
  }
  // An empty string means that $dumpvars held no value for the name, which differs from a recorded
  // "0".
  std::string initialValue(const std::string& name) const {
    for (const VcdChange& change : initial) {
      if (change.name == name) return change.value;
    }
    return "";
  }
};

// Reads whitespace-separated tokens in two phases, declarations up to $enddefinitions and value
// changes after it. Throws if the file cannot be opened or a change uses an undeclared code.
inline Vcd readVcd(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Vcd vcd;
  std::vector<std::string> scopes;
  bool definitions = true;
  bool inDumpvars = false;
  bool sawTime = false;
  std::uint64_t time = 0;
  // Counted apart from the scope stack, which is never popped when empty: a surplus $upscope takes
  // this to -1 and so shows up as unbalanced.
  int depth = 0;
  std::string token;
  auto scopeName = [&] {
    std::string name;
    for (const std::string& scope : scopes) name += (name.empty() ? "" : ".") + scope;
    return name;
  };
  // The surrounding state decides the list and the time: inside $dumpvars the entry goes to the
  // initial values, otherwise to the changes, stamped with the latest timestamp or 0 before the
  // first.
  auto record = [&](const std::string& value, const std::string& code) {
    const auto var = vcd.vars.find(code);
    if (var == vcd.vars.end()) throw std::runtime_error("VCD change of an undeclared code " + code);
    (inDumpvars ? vcd.initial : vcd.changes).push_back({time, var->second.name, value});
  };
  while (in >> token) {
    if (definitions) {
      if (token == "$timescale") {
        std::string part;
        while (in >> part && part != "$end") vcd.timescale += (vcd.timescale.empty() ? "" : " ") + part;
      } else if (token == "$scope") {
        std::string kind, name, end;
        in >> kind >> name >> end;
        scopes.push_back(name);
        ++depth;
      } else if (token == "$upscope") {
        std::string end;
        in >> end;
        if (!scopes.empty()) scopes.pop_back();
        --depth;
      } else if (token == "$var") {
        VcdVar var;
        std::string code, end;
        in >> var.type >> var.width >> code >> var.name >> end;
        var.scope = scopeName();
        // A code declared twice keeps its last declaration.
        vcd.vars[code] = var;
      } else if (token == "$enddefinitions") {
        std::string end;
        in >> end;
        definitions = false;
        vcd.balancedScopes = depth == 0;
      } else if (token[0] == '$') {
        // Other header sections are skipped up to their $end, so that words in them are not taken
        // for declarations.
        std::string part;
        while (in >> part && part != "$end") {
        }
      }
      continue;
    }
    if (token[0] == '#') {
      const std::uint64_t next = std::stoull(token.substr(1));
      // The first timestamp has nothing to be compared with; without sawTime a file starting at #0
      // would fail, as time is 0 already. A repeated timestamp counts as not ascending.
      if (sawTime && next <= time) vcd.timesAscending = false;
      time = next;
      vcd.endTime = next;
      sawTime = true;
    } else if (token == "$dumpvars") {
      inDumpvars = true;
    } else if (token == "$end") {
      inDumpvars = false;
    } else if (token[0] == 'b' || token[0] == 'r') {
      // Vectors and reals have a space before the code, as in "b0101 !", so the code is the next
      // token. A scalar such as "1!" is one token, split below into "1" and "!".
      std::string code;
      in >> code;
      record(token, code);
    } else {
      record(token.substr(0, 1), token.substr(1));
    }
  }
  return vcd;
}

struct Wav {
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint32_t riffSize = 0;
  std::uint32_t dataSize = 0;
  std::uint64_t fileSize = 0;
  std::vector<std::int16_t> samples;
};

// Accepts just the layout with a 44-byte header and the data chunk directly after the format
// chunk; anything else throws.
inline Wav readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Low byte first: 0x44 0xAC gives 0xAC44, or 44100. Reading past the end throws.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8); };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
  };
  auto tag = [&](std::size_t at) {
    return std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
  };
  // The size test must come first, because tag() does not check its range.
  if (bytes.size() < 44 || tag(0) != "RIFF" || tag(8) != "WAVE" || tag(12) != "fmt " || tag(36) != "data") {
    throw std::runtime_error(path + " is not a canonical WAV file");
  }
  Wav wav;
  wav.fileSize = bytes.size();
  wav.riffSize = u32(4);
  wav.format = u16(20);
  wav.channels = u16(22);
  wav.sampleRate = u32(24);
  wav.bitsPerSample = u16(34);
  wav.dataSize = u32(40);
  // Runs to the end of the file, not to dataSize, so a test can compare the header with what was
  // really written. An odd last byte is ignored.
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
    wav.samples.push_back(static_cast<std::int16_t>(u16(at)));
  return wav;
}

// A stretch of sound between silences, as one hears a beep.
struct Burst {
  double startSeconds;
  double seconds;
  double hz;  // from the number of sign changes
};

// One zero sample is enough to end a burst, so this suits a signal that jumps between positive and
// negative without resting on zero.
inline std::vector<Burst> bursts(const Wav& wav) {
  std::vector<Burst> found;
  const double rate = wav.sampleRate;
  std::size_t i = 0;
  while (i < wav.samples.size()) {
    if (wav.samples[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    std::vector<std::size_t> crossings;
    for (; i < wav.samples.size() && wav.samples[i] != 0; ++i) {
      // Needs a previous sample of the same burst, hence the test against begin.
      if (i > begin && (wav.samples[i] > 0) != (wav.samples[i - 1] > 0)) crossings.push_back(i);
    }
    // Frequency over the whole half-periods between the first and the last crossing.
    double hz = 0.0;
    if (crossings.size() >= 2) {
      const double span = static_cast<double>(crossings.back() - crossings.front()) / rate;
      // Neighbouring crossings are half a period apart. At 48000 samples per second, crossings at
      // 48, 96 and 144 span 0.002 s, and 2 / (2 * 0.002) gives 500 Hz. With fewer than two
      // crossings the result stays 0.
      hz = static_cast<double>(crossings.size() - 1) / (2.0 * span);
    }
    // Here i is one past the last sounding sample, also when the recording ends in mid-burst, so i
    // - begin is the full length.
    found.push_back({static_cast<double>(begin) / rate, static_cast<double>(i - begin) / rate, hz});
  }
  return found;
}

}  // namespace tracefiles
