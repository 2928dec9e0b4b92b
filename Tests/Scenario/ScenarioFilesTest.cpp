// Running scenario files: exit codes, one summary line per file, and
// diagnostics in the FILE:LINE form.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FakeTarget.h"
#include "ScenarioFiles.h"
#include "ShownText.h"

namespace {

namespace fs = std::filesystem;
using scenariotest::shownText;
using testsupport::FakeTarget;

// Gives each test a directory of its own, a factory that makes fake boards and two string streams
// in place of the program's output. A test writes its files with file(), passes their paths to
// run() and then checks the exit code, the streams and what the factory noted.
class ScenarioFiles : public ::testing::Test {
 protected:
  ScenarioFiles() {
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // fixtures within one process apart.
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("scenario-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  ~ScenarioFiles() override {
    // The overload with an error code does not throw on a file system error, which in a destructor
    // would end the program.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. Writing a name again replaces the earlier text.
  std::string file(const std::string& name, const std::string& text) const {
    const fs::path path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }

  // Works on a copy of the settings, so a trace asked for here does not leak into the next run. A
  // trace counts as recording, which lets a file without an expect line run. Both streams are
  // emptied first and hold the output of the latest run only.
  int run(const std::vector<std::string>& paths, bool trace = false) {
    scenario::RunSettings runSettings = settings;
    runSettings.trace = trace;
    runSettings.recording = runSettings.recording || trace;
    out.str("");
    err.str("");
    return scenario::runScenarioFiles(paths, factory, runSettings, out, err);
  }

  // Shows "  hi" from 100 ms on.
  scenario::TargetFactory factory = [this](const sim::TargetOptions& options) {
    // The count shows whether a board was made at all, and the saved options show what the file
    // and the settings came to.
    ++targetsMade;
    lastOptions = options;
    auto target = std::make_unique<FakeTarget>(options);
    // The fake's time is in microseconds: 100000 is 100 ms, before the 150 ms at which the first
    // test looks.
    target->at(100000, [](FakeTarget& t) { t.show(shownText("  hi")); });
    return target;
  };
  scenario::RunSettings settings;
  int targetsMade = 0;
  sim::TargetOptions lastOptions;
  std::ostringstream out;
  std::ostringstream err;

 private:
  fs::path dir_;
};

TEST_F(ScenarioFiles, PassedFailedAndMalformed) {
  const std::string good = file("good.scn", "at 150\nexpect display \"  hi\"\n");
  EXPECT_EQ(run({good}), 0);
  EXPECT_EQ(out.str(), good + ": passed on fake, 1 expectation in 150 ms\n");
  EXPECT_EQ(err.str(), "");

  const std::string bad = file("bad.scn", "at 150\nexpect display \"hell\"\n");
  // Exit codes rise with the trouble: 0 passed, 1 an expectation failed, 2 a file was refused, 3
  // the board could not be run.
  EXPECT_EQ(run({bad}), 1);
  EXPECT_EQ(err.str(), bad + ":2: expected display \"hell\", got \"  hi\" at t=150 ms\n");
  EXPECT_EQ(out.str(), bad + ": failed at line 2 on fake\n");

  const int before = targetsMade;
  const std::string malformed = file("malformed.scn", "at 150\n\njump 3\n");
  EXPECT_EQ(run({malformed}), 2);
  EXPECT_EQ(err.str().rfind(malformed + ":3: unknown command 'jump'", 0), 0U) << err.str();
  EXPECT_EQ(out.str(), malformed + ": refused, malformed at line 3\n");
  EXPECT_EQ(targetsMade, before) << "a malformed file never starts a board";
}

TEST_F(ScenarioFiles, MissingFileOrDirectoryIsRefused) {
  // file() creates x.scn so that the directory is in use, but the name with the suffix is never
  // created.
  const std::string missing = file("x.scn", "") + ".nothing";
  EXPECT_EQ(run({missing}), 2);
  EXPECT_EQ(err.str(), missing + ": cannot read the file: No such file or directory\n");
  const std::string directory = fs::path(file("y.scn", "")).parent_path().string();
  EXPECT_EQ(run({directory}), 2);
  EXPECT_EQ(err.str(), directory + ": cannot read the file: is a directory\n");
}

TEST_F(ScenarioFiles, EveryFileRunsAndTheWorstCodeCounts) {
  const std::string good = file("good.scn", "wait 1\nexpect running\n");
  const std::string bad = file("bad.scn", "expect halted\n");
  // The failing file comes first: the good one must still run, and its 0 must not replace the 1.
  EXPECT_EQ(run({bad, good}), 1);
  EXPECT_EQ(out.str(),
            bad + ": failed at line 1 on fake\n" + good + ": passed on fake, 1 expectation in 1 ms\n");
}

// Every file is read and checked before any runs: a malformed one after good
// ones stops them all, and every malformed file is named.
TEST_F(ScenarioFiles, AMalformedFileAnywhereMeansNothingRuns) {
  const std::string good = file("good.scn", "wait 1\nexpect running\n");
  const std::string bad = file("bad.scn", "expect halted\n");
  const std::string malformed = file("malformed.scn", "wait x\n");
  const std::string unknown = file("unknown.scn", "wait 1\nexpect colour\n");
  const std::string missing = good + ".missing";
  EXPECT_EQ(run({good, bad, malformed, unknown, missing}), 2);
  EXPECT_EQ(targetsMade, 0);
  // The refused files are listed first, in the order given, and the well-formed ones follow as not
  // run, although they came first on the command line.
  EXPECT_EQ(out.str(), malformed + ": refused, malformed at line 1\n" + unknown +
                           ": refused, malformed at line 2\n" + missing + ": refused, cannot be read\n" +
                           good + ": not run, another file was refused\n" + bad +
                           ": not run, another file was refused\n");
  EXPECT_NE(err.str().find(malformed + ":1: "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(unknown + ":2: unknown expectation 'colour'"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(missing + ": cannot read the file"), std::string::npos) << err.str();
}

TEST_F(ScenarioFiles, TargetOptionsComeFromTheFile) {
  // The comment ahead of the fault line does not count as a command.
  EXPECT_EQ(run({file("lse.scn", "# the crystal\nfault lse\nwait 5\nexpect running\n")}), 0);
  EXPECT_TRUE(lastOptions.lseFault);
  EXPECT_EQ(lastOptions.tickStartMs, 0U);
  EXPECT_EQ(run({file("plain.scn", "wait 5\nexpect running\n")}), 0);
  EXPECT_FALSE(lastOptions.lseFault);

  // The counter's start: the file's own line wins over the command line's.
  const std::string wrap =
      file("wrap.scn", "# near the wrap\ntick-start 4294967000\nwait 5\nexpect running\n");
  EXPECT_EQ(run({wrap}), 0);
  EXPECT_EQ(lastOptions.tickStartMs, 4294967000U);
  // Stands for the command line's value. The file with a tick-start line keeps 4294967000, which
  // is 296 below the 32-bit wrap; the plain file takes 123.
  settings.tickStartMs = 123;
  EXPECT_EQ(run({wrap}), 0);
  EXPECT_EQ(lastOptions.tickStartMs, 4294967000U);
  EXPECT_EQ(run({file("plain.scn", "wait 5\nexpect running\n")}), 0);
  EXPECT_EQ(lastOptions.tickStartMs, 123U);
}

TEST_F(ScenarioFiles, AFileThatChecksNothingRunsOnlyToRecord) {
  // Nothing at all, comments only, and commands that act but check nothing are refused alike.
  for (const char* text : {"", "# only a comment\n\n", "wait 100\ntap S1\nknob RES2 1\n"}) {
    const std::string path = file("empty.scn", text);
    EXPECT_EQ(run({path}), 2) << text;
    EXPECT_EQ(err.str(), path +
                             ": checks nothing: the file has no expect line (a run that only records a VCD, "
                             "WAV or trace needs none)\n");
    EXPECT_EQ(out.str(), path + ": refused, checks nothing\n");
    // The same file is accepted once the run records something. The flag is cleared again because
    // the next text must first be refused.
    settings.recording = true;
    EXPECT_EQ(run({path}), 0) << text;
    settings.recording = false;
  }
}

TEST_F(ScenarioFiles, OnlyRegularFilesUpToTheLimitAreRead) {
  // One byte over the limit. The content is a single comment, so the size alone is at fault.
  std::string large(scenario::kMaxScenarioBytes + 1, '#');
  const std::string big = file("big.scn", large);
  EXPECT_EQ(run({big}), 2);
  EXPECT_EQ(err.str(), big + ": cannot read the file: larger than the 1024 KiB a scenario file may have\n");
  large.pop_back();
  // The replacement is also 16 characters long, so the size stays exactly at the limit; the '#' at
  // its end turns the rest into a comment and leaves one expectation to pass.
  large.replace(0, 16, "expect running #");
  EXPECT_EQ(run({file("limit.scn", large)}), 0) << err.str() << "exactly the limit is read";

  // A device that never ends and a FIFO without a writer: refused at once.
  const std::string fifo = file("f.scn", "") + ".fifo";
  // A plain open of a FIFO for reading blocks until a writer comes, so a reader that did not check
  // the file type first would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    EXPECT_EQ(run({path}), 2);
    EXPECT_EQ(err.str(),
              path +
                  ": cannot read the file: not a regular file (a device, a FIFO or a socket is not "
                  "read)\n");
  }
}

TEST_F(ScenarioFiles, ABoardThatCannotRunIsReported) {
  // Replaces the fixture's factory with one that throws, as a board without its firmware would.
  // The exception must end as a message and exit code 3, not leave runScenarioFiles.
  factory = [](const sim::TargetOptions&) -> std::unique_ptr<sim::Target> {
    throw std::runtime_error("cannot load the firmware");
  };
  const std::string path = file("any.scn", "wait 5\nexpect running\n");
  EXPECT_EQ(run({path, file("other.scn", "wait 1\nexpect running\n")}), 3);
  EXPECT_NE(err.str().find(path + ": the board could not be run: cannot load the firmware\n"),
            std::string::npos);
}

TEST_F(ScenarioFiles, TraceGoesBeforeTheSummary) {
  const std::string path = file("t.scn", "at 125\n");
  // The file has no expect line; it is accepted because run() turns recording on along with the
  // trace.
  EXPECT_EQ(run({path}, true), 0);
  EXPECT_EQ(out.str(),
            "       0.000 ms  display \"    \"\n"
            "     101.000 ms  display \"  hi\"\n" +
                path + ": passed on fake, 0 expectations in 125 ms\n");
}

}  // namespace
