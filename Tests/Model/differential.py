#!/usr/bin/env python3
"""A second opinion on the calculator: random scenarios written by the
reference model (calculator_model.py), with the displays and beeps it expects,
run with calcsim on the firmware. A scenario that fails is a disagreement
between the model and the firmware; it is kept for a person to look at.

  differential.py --calcsim PATH [--image ELF] [--seed N] [--count N]
                  [--actions N] [--keep DIR]

Exit 0 when every scenario passes, 1 on a disagreement, 2 on a usage error,
77 (skipped) when the flash image named by --image has not been built.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import calculator_model as model  # noqa: E402

# The timing of a press as the scenario commands make it (ms): a tap holds the
# key 60 ms, a hold 1100 ms, and both let go 60 ms before the next command.
TAP_MS, HOLD_MS, GAP_MS = 60, 1100, 60
# When the firmware answers: a press is taken after the keypad's debouncing
# (about 26 ms), a long press 1025 ms after the key went down, a release at
# once; the main loop answers within a pass of a few ms. Beeps are waited for
# with this margin so that each one ends before anything else happens.
PRESS_LATENCY_MS, LONG_LATENCY_MS, MARGIN_MS = 26, 1025, 20
GREETING_END_MS = 10500
KNOB_SETTLE_MS = 300


def beep_start(beep, hold_ms):
    """The latest time, from the press, at which the beep can begin."""
    if beep.when == model.AT_PRESS:
        return PRESS_LATENCY_MS + MARGIN_MS
    if beep.when == model.AT_LONG:
        return LONG_LATENCY_MS + MARGIN_MS
    return hold_ms + MARGIN_MS


def expected_beeps(beeps):
    words = []
    for beep in beeps:
        if beep.hz == 0:
            continue  # a silent tone makes no beep
        # A length of 0 ends at the next service tick: its length is not exact.
        words.append("%d@%d" % (beep.hz, beep.ms) if beep.ms > 0 else "%d" % beep.hz)
    return words


class ScenarioWriter:
    """Drives the model with random actions and writes the scenario that
    checks the firmware against it."""

    def __init__(self, rng, actions):
        self.rng = rng
        self.actions = actions
        self.calc = model.Calculator()
        self.lines = []
        self.events = 0
        self.expectations = 0

    def write(self, seed, index):
        self.lines.append("# differential scenario %d of seed %d, written by the reference model" % (index, seed))
        start = self.rng.choice([0, 0, 0, 1, 2, 3])
        if start:
            self.lines.append("knob RES2 %d" % start)
            self.calc.turn(start)
            self.events += 1
        self.lines.append("at %d" % GREETING_END_MS)
        self.expect_display()
        self.lines.append("expect beeps")
        for _ in range(self.actions):
            self.step()
        self.lines.append("expect running")
        return "\n".join(self.lines) + "\n"

    def expect_display(self):
        shown = self.calc.display()
        if shown is None:
            self.lines.append("# (a number of five characters: its two windows take turns)")
            return
        self.lines.append('expect display "%s"' % shown)
        self.expectations += 1

    def step(self):
        roll = self.rng.random()
        if roll < 0.06:
            position = self.rng.randrange(4)
            self.lines.append("knob RES2 %d" % position)
            self.lines.append("wait %d" % KNOB_SETTLE_MS)
            self.calc.turn(position)
            self.events += 1
            self.expect_display()
            return
        if roll < 0.08:
            self.lines.append("knob RES1 %d" % self.rng.randrange(2))
            self.lines.append("wait %d" % self.rng.randrange(50, 200))
            self.events += 1
            return
        key = self.pick_key()
        hold = self.rng.random() < 0.25
        beeps = self.calc.press(key, hold)
        self.events += 1
        hold_ms = HOLD_MS if hold else TAP_MS
        self.lines.append("%s S%d" % ("hold" if hold else "tap", key))
        # Wait until the action's beeps are over, then check them and the display.
        done = hold_ms + GAP_MS
        end = max([beep_start(b, hold_ms) + b.ms + MARGIN_MS for b in beeps], default=0)
        self.lines.append("wait %d" % max(1, end - done))
        self.expect_display()
        self.lines.append("expect beeps " + " ".join(expected_beeps(beeps)))
        self.lines[-1] = self.lines[-1].rstrip()
        self.expectations += 1

    def pick_key(self):
        mode = self.calc.position
        weights = [1.0] * 16
        if mode == model.BINARY:
            weights[0] = weights[1] = 4.0
            weights[11] = 0.5  # clear now and then
        elif mode == model.DECIMAL:
            for k in range(10):
                weights[k] = 2.5
            weights[11] = 0.3
        elif mode == model.MENU:
            weights[13] = weights[14] = weights[15] = 5.0
        return self.rng.choices(range(16), weights)[0]


def run(calcsim, image, path):
    command = [calcsim] + (["--image", image] if image else []) + ["run", path]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
    return result.returncode, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--calcsim", required=True)
    parser.add_argument("--image", default="")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--actions", type=int, default=40)
    parser.add_argument("--keep", default="", help="folder for the scenarios that disagree")
    args = parser.parse_args()
    if args.count < 1 or args.actions < 1:
        parser.error("--count and --actions must be at least 1")

    if args.image and not os.path.isfile(args.image):
        print("skipped: no flash image at %s (build the f411 preset)" % args.image)
        return 77
    keep = args.keep or tempfile.mkdtemp(prefix="differential-")
    os.makedirs(keep, exist_ok=True)
    events = expectations = disagreements = 0
    with tempfile.TemporaryDirectory() as scratch:
        for index in range(args.count):
            rng = random.Random(args.seed * 1_000_003 + index)
            writer = ScenarioWriter(rng, args.actions)
            text = writer.write(args.seed, index)
            events += writer.events
            expectations += writer.expectations
            path = os.path.join(scratch, "seed%d-%d.scn" % (args.seed, index))
            with open(path, "w") as f:
                f.write(text)
            code, output = run(args.calcsim, args.image, path)
            if code != 0:
                disagreements += 1
                kept = os.path.join(keep, os.path.basename(path))
                with open(kept, "w") as f:
                    f.write(text)
                print("disagreement (exit %d) in %s:\n%s" % (code, kept, output.strip()))
    target = "image" if args.image else "host"
    print(
        "differential run on %s, seed %d: %d scenarios, %d events (key presses and knob turns), "
        "%d expectations, %d disagreements" % (target, args.seed, args.count, events, expectations, disagreements)
    )
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
