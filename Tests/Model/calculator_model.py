"""A reference model of the calculator as a person meets it.

Written from the calculator's documented behaviour, apart from the firmware:
a plain state machine over whole key presses (a tap or a hold of one key) and
knob positions. It says what the display shows after each action and which
beeps the action makes (tone and length), and when each beep begins relative
to the press, so that a scenario can wait for it to end.

It knows nothing of ticks, the display refresh or the event slot: a press is
a tap (let go before the long-press second) or a hold (let go after it).
"""

from dataclasses import dataclass, field

# When, within a press, a beep begins: at the start of the press, once the
# long-press second has passed while the key is down, or at the release.
AT_PRESS = "press"
AT_LONG = "long"
AT_RELEASE = "release"

BINARY, DECIMAL, HEXADECIMAL, MENU = 0, 1, 2, 3
MODE_NAMES = {BINARY: "binary", DECIMAL: "decimal", HEXADECIMAL: "hexadecimal", MENU: "menu"}

MENU_ITEMS = ["dura", "fre1", "fre2"]


@dataclass
class Beep:
    hz: int  # 0: silent, no beep at all
    ms: int  # its length
    when: str  # AT_PRESS, AT_LONG or AT_RELEASE


@dataclass
class Settings:
    duration: int = 100
    active: int = 500
    inactive: int = 250


@dataclass
class Calculation:
    """The entry, the left operand and the pending operator of one mode."""

    number: int = 0
    left: int = 0
    operator: str = ""


def clamp(value, low, high):
    return max(low, min(high, value))


def truncated_remainder(a, b):
    """The remainder of a division that truncates toward zero (C's %)."""
    r = abs(a) % abs(b)
    return -r if a < 0 else r


def truncated_quotient(a, b):
    q = abs(a) // abs(b)
    return -q if (a < 0) != (b < 0) else q


def decimal_operation(operator, left, right):
    if operator == "+":
        value = left + right
    elif operator == "-":
        value = left - right
    elif operator == "*":
        value = left * right
    elif operator == "/":
        value = truncated_quotient(left, right) if right != 0 else 0
    else:
        value = right
    return clamp(value, -9999, 9999)


def binary_operation(operator, left, right):
    if operator == "&":
        return left & right
    if operator == "|":
        return left | right
    if operator == "^":
        return left ^ right
    return right


def hex_operation(operator, left, right):
    if operator in ("&", "|", "^"):
        return binary_operation(operator, left, right)
    if operator == "+":
        return (left + right) & 0xFFFF
    if operator == "-":
        return (left - right) & 0xFFFF
    if operator == "*":
        return (left * right) & 0xFFFF
    if operator == "/":
        return left // right if right != 0 else 0
    return right


# The keys' meanings, by key number (S0 ... S15).
BINARY_OPERATORS = {15: "&", 14: "|", 13: "^"}
DECIMAL_OPERATORS = {15: "+", 14: "-", 13: "*", 10: "/"}
HEX_OPERATORS = {15: "&", 14: "|", 13: "^", 7: "+", 4: "-", 1: "*", 10: "/"}
HEX_DIGIT = {**{k: k for k in range(10)}, 10: 15, 11: 14, 12: 13, 13: 12, 14: 11, 15: 10}
MENU_STEPS = {"dura": ("duration", 25, 250), "fre1": ("active", 100, 1000), "fre2": ("inactive", 50, 1000)}


@dataclass
class Calculator:
    """The board after the greeting: the mode knob's position picks the mode."""

    position: int = 0  # RES2
    settings: Settings = field(default_factory=Settings)
    calc: Calculation = field(default_factory=Calculation)
    menu_item: int = 0
    editing: bool = False

    # --- inputs -------------------------------------------------------

    def turn(self, position):
        """RES2 to `position`: a new mode starts from zero, the menu on "dura"."""
        if position == self.position:
            return
        self.position = position
        self.calc = Calculation()
        self.menu_item = 0
        self.editing = False

    def press(self, key, hold):
        """A tap (`hold` False) or a hold of key S<key>; returns its beeps."""
        if self.position == BINARY:
            return self._binary(key)
        if self.position == DECIMAL:
            return self._decimal(key, hold)
        if self.position == HEXADECIMAL:
            return self._hexadecimal(key, hold)
        return self._menu(key)

    # --- what shows ---------------------------------------------------

    def display(self):
        """The four digits and their points as a scenario writes them, or
        None while decimal mode shows a number of five characters in two
        windows that take turns."""
        point = self.position
        if self.position == BINARY:
            text = "".join("1" if self.calc.number >> bit & 1 else "0" for bit in (3, 2, 1, 0))
        elif self.position == DECIMAL:
            if self.calc.number <= -1000:
                return None
            text = "%04d" % self.calc.number if self.calc.number >= 0 else "-%03d" % -self.calc.number
        elif self.position == HEXADECIMAL:
            text = "%04x" % self.calc.number
        else:
            item = MENU_ITEMS[self.menu_item]
            text = "%04d" % getattr(self.settings, MENU_STEPS[item][0]) if self.editing else item
        return text[: point + 1] + "." + text[point + 1 :]

    def mode(self):
        return MODE_NAMES[self.position]

    # --- the modes ----------------------------------------------------

    def _beep(self, when, inactive=False):
        s = self.settings
        return [Beep(s.inactive if inactive else s.active, s.duration, when)]

    def _binary(self, key):
        c = self.calc
        if key in (0, 1):
            c.number = (c.number << 1 | key) & 0xFF
        elif key in BINARY_OPERATORS:
            c.left = binary_operation(c.operator, c.left, c.number)
            c.number = 0
            c.operator = BINARY_OPERATORS[key]
        elif key == 12:
            c.number = binary_operation(c.operator, c.left, c.number)
            c.left, c.operator = 0, ""
        elif key == 11:
            self.calc = Calculation()
        else:
            return self._beep(AT_PRESS, inactive=True)
        return self._beep(AT_PRESS)

    def _decimal(self, key, hold):
        c = self.calc
        if key <= 9:
            c.number = truncated_remainder(c.number * 10, 10000) + key
            return self._beep(AT_PRESS)
        if key == 11:
            self.calc = Calculation()
            return self._beep(AT_PRESS)
        if key == 12:
            c.number = decimal_operation(c.operator, c.left, c.number)
            c.left, c.operator = 0, ""
            return self._beep(AT_PRESS)
        # An operator acts when it is let go after the long-press second.
        if not hold:
            return []
        c.left = decimal_operation(c.operator, c.left, c.number)
        c.number = 0
        c.operator = DECIMAL_OPERATORS[key]
        return self._beep(AT_RELEASE)

    def _hexadecimal(self, key, hold):
        c = self.calc
        if not hold:  # a digit, taken at the release
            c.number = (c.number << 4 | HEX_DIGIT[key]) & 0xFFFF
            return self._beep(AT_RELEASE)
        if key == 11:
            self.calc = Calculation()
        elif key in HEX_OPERATORS:
            c.left = hex_operation(c.operator, c.left, c.number)
            c.number = 0
            c.operator = HEX_OPERATORS[key]
        elif key == 12:
            c.number = hex_operation(c.operator, c.left, c.number)
            c.left, c.operator = 0, ""
        else:
            return []
        return self._beep(AT_LONG)

    def _menu(self, key):
        item = MENU_ITEMS[self.menu_item]
        if self.editing:
            name, step, top = MENU_STEPS[item]
            inactive = item == "fre2"
            if key == 13:
                self.editing = False
                return self._beep(AT_PRESS, inactive)
            if key in (15, 14):
                value = getattr(self.settings, name) + (step if key == 15 else -step)
                setattr(self.settings, name, clamp(value, 0, top))
                return self._beep(AT_PRESS, inactive)
            return []
        if key == 15:
            self.menu_item = (self.menu_item + 2) % 3
        elif key == 14:
            self.menu_item = (self.menu_item + 1) % 3
        elif key == 13:
            self.editing = True
        else:
            return self._beep(AT_PRESS, inactive=True)
        return self._beep(AT_PRESS)
