/*
 * Builds a call tree from the blocks and exceptions a run reports, and charges the modelled cycles
 * to its nodes. beginRun comes first and endRun last; in between, each event charges the cycles
 * since last_ to the node that was running. contexts_ is a stack with the thread at the bottom and
 * a context for each exception being handled, each with its own calls. An exception return stays
 * in pending_ until the next event shows whether another handler followed directly. The reports
 * then read the tree as collapsed stacks or as costs per function.
 */
#include "Profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "CycleModel.h"
#include "Soc/ExceptionController.h"
#include "Soc/VirtualClock.h"
#include "ThumbCode.h"

namespace emu {
namespace {

// The order counts: (1, 2) gives 0x100000002, (2, 1) gives 0x200000001.
std::uint64_t key(std::uint32_t high, std::uint32_t low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// A screen of the calculator: HelloScreen, CalcScreen, MenuScreen.
bool isScreen(const std::string& name) {
  constexpr std::string_view kSuffix = "Screen";
  if (name.size() <= kSuffix.size() || name[0] < 'A' || name[0] > 'Z') return false;
  if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
  // Letters and digits only, so a qualified name such as Ui::CalcScreen does not pass.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

Profile::Profile(const DebugInfo& debug, const SymbolTable& symbols, const MemoryImage& code,
                 int tickException)
    : debug_(debug), symbols_(symbols), code_(code), tickException_(tickException) {
  // Node 0 is the root above all stacks and name 0 its empty name. Index 0 therefore also serves
  // as "none", and walks up the tree end there.
  nodes_.push_back(Node{0, 0, 0});
  names_.emplace_back();
  entries_.push_back(0);
}

// Ids are indexes into names_, and entries_ grows with it so that the same id finds the call
// count.
std::uint32_t Profile::nameId(const std::string& name) {
  const auto [at, added] = nameIds_.emplace(name, static_cast<std::uint32_t>(names_.size()));
  if (added) {
    names_.push_back(name);
    entries_.push_back(0);
  }
  return at->second;
}

std::uint32_t Profile::child(std::uint32_t parent, std::uint32_t name) {
  const auto [at, added] = children_.emplace(key(parent, name), static_cast<std::uint32_t>(nodes_.size()));
  if (added) {
    Node node{parent, name, nodes_[parent].depth + 1};
    // The outermost screen on a path wins: a MenuScreen frame below CalcScreen still counts as
    // CalcScreen.
    node.screen = nodes_[parent].screen;
    if (node.screen < 0 && isScreen(names_[name])) node.screen = static_cast<std::int32_t>(name);
    nodes_.push_back(node);
  }
  return at->second;
}

const std::vector<std::uint32_t>& Profile::framesAt(std::uint32_t address) {
  auto found = frames_.find(address);
  if (found != frames_.end()) return found->second;
  std::vector<std::uint32_t> ids;
  std::vector<std::string> names = debug_.frames(address);
  if (names.empty()) {
    // No DWARF here: the symbol's name, or the address.
    std::string name = symbols_.functionName(address);
    // "draw(int)" becomes "draw". A name that starts with a parenthesis is kept whole, as cutting
    // it would leave nothing.
    if (const auto paren = name.find('('); paren != std::string::npos && paren > 0) name.erase(paren);
    names.push_back(name);
  }
  for (const std::string& name : names) ids.push_back(nameId(name));
  return frames_.emplace(address, std::move(ids)).first->second;
}

// Goes down from base through the address's frames, outermost first, creating nodes as needed:
// frames run and draw under base main give main;run;draw. The result is cached per base and
// address, because this is asked for at every block.
std::uint32_t Profile::nodeAt(std::uint32_t base, std::uint32_t address) {
  const auto [at, added] = nodeAt_.emplace(key(base, address), 0);
  if (!added) return at->second;
  std::uint32_t node = base;
  for (const std::uint32_t name : framesAt(address)) node = child(node, name);
  nodeAt_[key(base, address)] = node;
  return node;
}

bool Profile::endsInCall(std::uint32_t address, std::uint32_t size) {
  const auto [at, added] = callBlocks_.emplace(key(address, size), false);
  if (!added) return at->second;
  const std::uint32_t last = thumb::lastInstruction(code_, address, size);
  bool call = false;
  if (const auto first = code_.read16(last)) {
    if (thumb::length(*first) == 4) {
      const auto second = code_.read16(last + 2);
      // The second halfword's mask tells BL from a plain wide branch: 0xF7FF 0xFFFE passes, while
      // B.W with second halfword 0xB800 gives 0x9000 and fails.
      call = second && (*first & 0xF800U) == 0xF000U && (*second & 0xD000U) == 0xD000U;  // BL
    } else {
      // BLX R3 (0x4798) matches; BX LR (0x4770) gives 0x4700 and does not.
      call = (*first & 0xFF87U) == 0x4780U;  // BLX register
    }
  }
  callBlocks_[key(address, size)] = call;
  return call;
}

soc::Ps Profile::now() const {
  return clock_ != nullptr ? clock_->now() : 0;
}

// Gives the node under which the frames of an address belong: that of the innermost call, else the
// handler's root, else the tree's root.
std::uint32_t Profile::baseOf(const Context& context, std::uint32_t address) {
  if (!context.calls.empty()) return context.calls.back().base;
  if (context.root == 0) return 0;
  // A handler that jumps on to another function (a tail call) keeps its
  // frame: the function goes under it.
  const std::vector<std::uint32_t>& frames = framesAt(address);
  // For the handler's own code the base is 0, since nodeAt adds the handler's name itself and
  // arrives at the same root node. Starting from context.root would put the handler under itself.
  return !frames.empty() && frames.front() == nodes_[context.root].name ? 0 : context.root;
}

// last_ only moves forward within a run, so no cycle is charged twice: with last_ at 100, a charge
// up to 130 adds 30 and a later one up to 120 adds nothing.
void Profile::charge(std::uint32_t node, std::uint64_t upTo) {
  if (upTo <= last_) return;
  nodes_[node].self += upTo - last_;
  total_ += upTo - last_;
  last_ = upTo;
}

void Profile::enter(std::uint32_t from, std::uint32_t to) {
  // The frames of `to` that `from` is not in were entered.
  std::uint32_t a = from;
  // Climbs from both nodes to their common ancestor, counting on the new side only. From main;a;b
  // to main;c;d this counts d and c, not main; going back from main;a;b to main counts nothing.
  std::uint32_t b = to;
  while (nodes_[b].depth > nodes_[a].depth) {
    ++entries_[nodes_[b].name];
    b = nodes_[b].parent;
  }
  while (nodes_[a].depth > nodes_[b].depth) a = nodes_[a].parent;
  while (a != b) {
    ++entries_[nodes_[b].name];
    a = nodes_[a].parent;
    b = nodes_[b].parent;
  }
}

void Profile::beginRun(const soc::VirtualClock& clock) {
  clock_ = &clock;
  contexts_.assign(1, Context{});
  pending_ = PendingReturn{};
  // Charging starts at the clock's present count, so cycles from before this run are left out.
  last_ = clock.cycles();
}

void Profile::endRun(std::uint64_t cycles) {
  resolveReturn(false);
  if (!contexts_.empty()) {
    charge(contexts_.back().leaf, cycles);
    // The open screen slice belongs to the thread, even when the run ends inside a handler. It
    // must be closed before clock_ is cleared, because now() gives 0 without a clock.
    Context& thread = contexts_.front();
    if (thread.screen >= 0 && timeline_ != nullptr)
      timeline_->screenSlice(names_[static_cast<std::size_t>(thread.screen)], thread.screenSince, now());
  }
  contexts_.clear();
  clock_ = nullptr;
}

// Called first by each event, so that a held return is charged before anything newer. With last_
// at 1000, the return at 1030 and a return cost of 12, the handler gets 18 cycles and its
// exception frame 12. In a tail-chain the handler gets all 30.
void Profile::resolveReturn(bool tailChain) {
  if (!pending_.active) return;
  pending_.active = false;
  // The return's own cycles go to the exception frame; what the handler's
  // last block spent on peripheral accesses before it, to the handler.
  const std::uint64_t spent = pending_.cycles > last_ ? pending_.cycles - last_ : 0;
  std::uint64_t exit = 0;
  if (!tailChain) exit = CycleModel::kReturnCycles + (pending_.fp ? CycleModel::kFpFrameCycles : 0);
  // The return cannot take more than was spent, or the subtraction below would reach back before
  // last_.
  exit = std::min(exit, spent);
  charge(pending_.leaf, pending_.cycles - exit);
  charge(pending_.exitNode, pending_.cycles);
}

void Profile::onBoundary(std::uint64_t cycles) {
  resolveReturn(false);
  boundarySinceReturn_ = true;
  if (contexts_.empty()) return;
  Context& context = contexts_.back();
  if (context.exception != 0 && !context.entryMeasured) {
    // The entry's cost tells whether it stacked an FP frame (a tail-chain
    // keeps the frame of the handler before).
    context.entryMeasured = true;
    if (!context.tailChained)
      context.fp = cycles - context.entryCycles >= CycleModel::kEntryCycles + CycleModel::kFpFrameCycles;
  }
  // Until the handler's first block runs, the leaf is its exception frame, so the entry's cost
  // lands there.
  charge(context.leaf, cycles);
}

// Cycles up to before still belong to the block that ran last; those from there to after are this
// block's own.
void Profile::onBlock(std::uint32_t address, std::uint32_t size, std::uint64_t before, std::uint64_t after) {
  resolveReturn(false);
  if (contexts_.empty()) return;
  Context& context = contexts_.back();
  charge(context.leaf, before);
  // A return: the address is one a call on the stack returns to.
  bool returned = false;
  for (std::size_t i = context.calls.size(); i-- > 0;) {
    if (context.calls[i].returnAddress == address) {
      // Drops the matching call and any made above it, so a return that skips several levels still
      // leaves the stack right.
      context.calls.resize(i);
      returned = true;
      break;
    }
  }
  // A block that ends in a call but is followed by the very next address has not gone elsewhere,
  // so no call is pushed.
  if (!returned && context.lastCalled && address != context.lastEnd) {
    // Two bytes back is still inside the call instruction, whereas lastEnd may already belong to
    // another frame. A BL at 0x08000100 has lastEnd 0x08000104 and site 0x08000102.
    const std::uint32_t site = context.lastEnd - 2;
    context.calls.push_back(Call{context.lastEnd, nodeAt(baseOf(context, site), site)});
  }
  const std::uint32_t leaf = nodeAt(baseOf(context, address), address);
  if (leaf != context.leaf) {
    enter(context.leaf, leaf);
    context.leaf = leaf;
  }
  charge(leaf, after);
  context.lastEnd = address + size;
  context.lastCalled = endsInCall(address, size);
  // Only the thread's screen is followed; a handler that interrupts it does not end the slice.
  if (context.exception == 0 && nodes_[leaf].screen != context.screen) screenChanged(context);
}

void Profile::screenChanged(Context& context) {
  const soc::Ps time = now();
  if (context.screen >= 0 && timeline_ != nullptr)
    timeline_->screenSlice(names_[static_cast<std::size_t>(context.screen)], context.screenSince, time);
  context.screen = nodes_[context.leaf].screen;
  context.screenSince = time;
}

void Profile::onExceptionEntry(int exception, std::uint64_t cycles) {
  // A block or boundary in between would have resolved the return already, so a return still
  // pending means this handler follows the last one directly.
  const bool tailChain = pending_.active && !boundarySinceReturn_;
  const bool fp = pending_.fp;
  resolveReturn(tailChain);
  if (contexts_.empty()) return;
  // Must come before the new context is pushed: cycles up to the entry belong to what was
  // interrupted.
  charge(contexts_.back().leaf, cycles);
  Context context;
  context.exception = exception;
  context.tailChained = tailChain;
  context.fp = tailChain && fp;
  context.entryCycles = cycles;
  context.entryTime = now();
  // The handler's frames, from its vector, are the root of its stacks.
  const auto vector = code_.read32(soc::kFlash.base + 4U * static_cast<std::uint32_t>(exception));
  // Bit 0 of a vector marks Thumb state and is not part of the address. The vector of exception 15
  // is read at offset 60.
  const std::uint32_t handler = vector ? (*vector & ~1U) : 0;
  const std::vector<std::uint32_t>& frames = framesAt(handler);
  const std::uint32_t root = frames.empty() ? 0 : child(0, frames.front());
  context.exitNode = child(root, nameId(kExceptionFrame));
  context.root = root;
  context.leaf = context.exitNode;
  // Both are counted here because enter() would miss the handler: going from the exception frame
  // up to its parent counts as no entry.
  if (root != 0) ++entries_[nodes_[root].name];
  ++entries_[nodes_[context.exitNode].name];
  contexts_.push_back(std::move(context));
}

void Profile::onExceptionReturn(int exception, std::uint64_t cycles) {
  resolveReturn(false);
  // With only the thread's context left there is no handler to return from.
  if (contexts_.size() < 2) return;
  const Context& context = contexts_.back();
  // The fields are copied since the context is popped below, before the return is charged.
  pending_.active = true;
  pending_.cycles = cycles;
  pending_.leaf = context.leaf;
  pending_.exitNode = context.exitNode;
  pending_.fp = context.fp;
  boundarySinceReturn_ = false;
  if (timeline_ != nullptr) {
    // The whole span since the entry, including handlers that interrupted this one.
    const std::uint64_t spent = cycles - context.entryCycles;
    timeline_->handlerSlice(exception, soc::ExceptionController::name(exception), context.entryTime, now(),
                            spent);
    if (exception == tickException_) timeline_->serviceTick(now(), spent);
  }
  contexts_.pop_back();
}

std::string Profile::path(std::uint32_t node) const {
  std::vector<std::uint32_t> names;
  for (std::uint32_t at = node; at != 0; at = nodes_[at].parent) names.push_back(nodes_[at].name);
  std::string text;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!text.empty()) text += ';';
    text += names_[*it];
  }
  return text;
}

// Writes one line per node with cycles of its own, such as "main;run;draw 120", sorted so that
// equal runs give equal text. Cycles charged to node 0 do not appear, though total_ includes them.
void Profile::writeCollapsed(std::ostream& out) const {
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  for (std::uint32_t node = 1; node < nodes_.size(); ++node) {
    if (nodes_[node].self != 0) lines.emplace_back(path(node), nodes_[node].self);
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& [stack, cycles] : lines) out << stack << ' ' << cycles << '\n';
}

std::vector<Profile::FunctionCost> Profile::functions() const {
  std::vector<FunctionCost> costs(names_.size());
  for (std::uint32_t node = 1; node < nodes_.size(); ++node) {
    const std::uint64_t self = nodes_[node].self;
    if (self == 0) continue;
    costs[nodes_[node].name].self += self;
    std::vector<std::uint32_t> counted;
    for (std::uint32_t at = node; at != 0; at = nodes_[at].parent) {
      const std::uint32_t name = nodes_[at].name;
      // A recursive function counts once per path: 10 cycles at f;g;f add 10 to the totals of f
      // and g, not 20 to f.
      if (std::find(counted.begin(), counted.end(), name) != counted.end()) continue;
      counted.push_back(name);
      costs[name].total += self;
    }
  }
  std::vector<FunctionCost> list;
  for (std::size_t name = 1; name < names_.size(); ++name) {
    if (costs[name].total == 0) continue;
    costs[name].name = names_[name];
    costs[name].calls = entries_[name];
    list.push_back(costs[name]);
  }
  std::sort(list.begin(), list.end(), [](const FunctionCost& a, const FunctionCost& b) {
    // Equal totals fall back on self cycles and then the name, which keeps the order repeatable.
    return a.total != b.total ? a.total > b.total : a.self != b.self ? a.self > b.self : a.name < b.name;
  });
  return list;
}

std::string Profile::topTenTable() const {
  std::ostringstream out;
  const std::vector<FunctionCost> list = functions();
  out << "costliest functions (modelled cycles, " << total_ << " in all):\n";
  char line[256];
  std::snprintf(line, sizeof line, "  %-40s %14s %14s %10s %7s\n", "function", "self", "total", "calls",
                "% run");
  out << line;
  for (std::size_t i = 0; i < list.size() && i < 10; ++i) {
    const FunctionCost& cost = list[i];
    // The share uses total, which includes callees, so the column can add up to more than 100 %.
    const double share =
        total_ == 0 ? 0.0 : 100.0 * static_cast<double>(cost.total) / static_cast<double>(total_);
    std::snprintf(line, sizeof line, "  %-40.40s %14llu %14llu %10llu %6.1f%%\n", cost.name.c_str(),
                  static_cast<unsigned long long>(cost.self), static_cast<unsigned long long>(cost.total),
                  static_cast<unsigned long long>(cost.calls), share);
    out << line;
  }
  return out.str();
}

}  // namespace emu
