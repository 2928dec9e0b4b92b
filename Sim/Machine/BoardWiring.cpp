/*
 * Carries signals both ways between the chip's pins and the board's nets, from one table of which
 * net reaches which pin. The constructor registers callbacks on both sides: a change at a port
 * lands in chipChanged(), which drives the nets, and a change presented by the board lands in
 * boardChanged(), which sets the pin's outside level and any knob voltage. The lookup from pin to
 * net is built from the same table, so the two directions agree.
 */
#include "BoardWiring.h"

#include <array>
#include <cstddef>
#include <string>

namespace machine {
namespace {

using board::Net;

// The ports the board's nets reach, in table order.
constexpr std::array<char, 4> kPorts{'A', 'B', 'C', 'H'};

struct NetPin {
  Net net;
  ChipPin pin;
};

// One entry per net, in the order of the Net enumeration.
constexpr std::array<NetPin, board::kNetCount> kWiring{{
    {Net::RES1, {'A', 0}},      {Net::RES2, {'A', 1}},     {Net::USART_TX, {'A', 2}},
    {Net::USART_RX, {'A', 3}},  {Net::GREEN1, {'A', 5}},   {Net::GREEN2, {'A', 6}},
    {Net::YELLOW1, {'A', 7}},   {Net::BUZZER, {'A', 8}},   {Net::RED2, {'A', 9}},
    {Net::COL0, {'A', 10}},     {Net::IC1_EN, {'A', 11}},  {Net::IC1_C, {'A', 12}},
    {Net::IC3_C, {'B', 1}},     {Net::IC3_B, {'B', 2}},    {Net::COL1, {'B', 3}},
    {Net::COL3, {'B', 4}},      {Net::COL2, {'B', 5}},     {Net::YELLOW2, {'B', 6}},
    {Net::I2C_SCL, {'B', 8}},   {Net::I2C_SDA, {'B', 9}},  {Net::BUT0, {'B', 10}},
    {Net::IC3_A, {'B', 12}},    {Net::IC2_CLK, {'B', 13}}, {Net::IC2_UPDATE, {'B', 14}},
    {Net::IC2_DATA, {'B', 15}}, {Net::BUT2, {'C', 0}},     {Net::BUT1, {'C', 1}},
    {Net::BUT3, {'C', 3}},      {Net::IC3_EN, {'C', 4}},   {Net::IC1_B, {'C', 5}},
    {Net::IC1_A, {'C', 6}},     {Net::RED1, {'C', 7}},     {Net::B1, {'C', 13}},
}};

// pinOf() indexes the table by the net's enum value, so an entry out of place would silently give
// another net's pin; the assertion below turns that into a build error.
constexpr bool wiringInEnumOrder() {
  for (std::size_t i = 0; i < kWiring.size(); ++i) {
    if (static_cast<std::size_t>(kWiring[i].net) != i) return false;
  }
  return true;
}
static_assert(wiringInEnumOrder(), "the wiring follows the Net enumeration");

constexpr int portIndex(char port) {
  for (std::size_t i = 0; i < kPorts.size(); ++i) {
    if (kPorts[i] == port) return static_cast<int>(i);
  }
  return -1;
}

// Port index x 16 + pin -> net, -1 where no net reaches the pin.
constexpr std::array<std::int8_t, kPorts.size() * 16> makePinTable() {
  std::array<std::int8_t, kPorts.size() * 16> table{};
  for (auto& slot : table) slot = -1;
  // For example, {'B', 3} fills slot 1 * 16 + 3 = 19. A port absent from kPorts would give a
  // negative index, which cannot compile in a constant table.
  for (const NetPin& entry : kWiring)
    table[static_cast<std::size_t>(portIndex(entry.pin.port) * 16 + entry.pin.number)] =
        static_cast<std::int8_t>(entry.net);
  return table;
}
constexpr auto kNetAt = makePinTable();

std::optional<Net> netAtSlot(unsigned port, unsigned pin) {
  const std::int8_t net = kNetAt[port * 16 + pin];
  if (net < 0) return std::nullopt;
  return static_cast<Net>(net);
}

}  // namespace

ChipPin pinOf(Net net) {
  return kWiring.at(static_cast<std::size_t>(net)).pin;
}

std::optional<Net> netAt(ChipPin pin) {
  const int port = portIndex(pin.port);
  // Without the range check, pin 16 of port A would read slot 16, which belongs to pin 0 of port
  // B.
  if (port < 0 || pin.number > 15) return std::nullopt;
  return netAtSlot(static_cast<unsigned>(port), pin.number);
}

BoardWiring::BoardWiring(soc::Stm32f411& chip, board::Board& board, const soc::VirtualClock& clock)
    : chip_(chip), board_(board), clock_(clock) {
  for (unsigned port = 0; port < kPorts.size(); ++port) {
    soc::PortPins& pins = *chip_.pins(kPorts[port]);
    pins_[port] = &pins;
    pins.onChipChange([this, port](std::uint16_t changed) { chipChanged(port, changed); });
    pins.describeOutside([port](unsigned pin) {
      const auto net = netAtSlot(port, pin);
      return net ? "the board drives that line (" + std::string(board::netName(*net)) + ")" : std::string();
    });
  }
  chip_.analogInputs().setReference(board::kSupplyVolts);
  board_.onPresentedChange([this](Net net) { boardChanged(net); }, this);
  // Copies the present state once in each direction, instead of waiting for a first change. Both
  // functions index pins_, so the loop above must have filled it.
  for (const NetPin& entry : kWiring) boardChanged(entry.net);
  for (unsigned port = 0; port < kPorts.size(); ++port) chipChanged(port, 0xFFFFU);
}

BoardWiring::~BoardWiring() {
  board_.clearPresentedListener(this);
}

// From here on chipChanged() returns at once, and nothing in this class clears the flag again.
// boardChanged() still passes the board's levels to the pins.
void BoardWiring::releaseAll() {
  const board::TimeUs now = clock_.nowUs();
  for (const NetPin& entry : kWiring) board_.driveNet(now, entry.net, board::Level::Floating);
  released_ = true;
}

void BoardWiring::chipChanged(unsigned port, std::uint16_t pins) {
  if (released_) return;
  const soc::PortPins& chipPins = *pins_[port];
  const board::TimeUs now = clock_.nowUs();
  // Visits the set bits from the lowest up: 0x0028 gives pin 3, then pin 5. A wave is tested
  // first, so it wins over a driven level.
  for (std::uint32_t left = pins; left != 0; left &= left - 1) {
    const auto pin = static_cast<unsigned>(__builtin_ctz(left));
    const auto net = netAtSlot(port, pin);
    if (!net) continue;
    const std::uint32_t bit = 1U << pin;
    if ((chipPins.waves() & bit) != 0) {
      board_.driveNetToggling(now, *net, chipPins.wave(pin).togglesPerSecond());
    } else if ((chipPins.chipDriven() & bit) != 0) {
      board_.driveNet(now, *net, (chipPins.chipHigh() & bit) != 0 ? board::Level::High : board::Level::Low);
    } else {
      board_.driveNet(now, *net, board::Level::Floating);
    }
  }
}

void BoardWiring::boardChanged(Net net) {
  const ChipPin pin = pinOf(net);
  if (const auto channel = soc::Stm32f411::analogChannelAt(pin.port, pin.number)) {
    if (const auto knob = board::knobOn(net))
      chip_.analogInputs().setVolts(*channel, board_.knobVolts(*knob));
  }
  const board::Level level = board_.presentedLevel(net);
  // The masks say which pin, whether it is driven and whether it is high: a low on pin 3 passes
  // 0x0008, 0x0008, 0; a floating net passes 0x0008, 0, 0.
  const auto bit = static_cast<std::uint16_t>(1U << pin.number);
  pins_[static_cast<std::size_t>(portIndex(pin.port))]->setOutside(
      bit, level != board::Level::Floating ? bit : 0, level == board::Level::High ? bit : 0);
}

}  // namespace machine
