#!/usr/bin/python3
"""The AT-SPI probe of atspi_probe.py, with the questions a screen reader asks of a text.

    atspi_text_probe.py <pid>

Every command of atspi_probe.py, and:

    {"cmd": "units", "role": r, "name": n, "limit": seconds}
        asks the element's text for the character, word, sentence and line before, at and after
        every offset, as screen readers do when they move through it. Answers {"asked": count,
        "units": {...}} when every question was answered, each answer as [text, start, end] keyed
        "<side> <boundary> <offset>"; {"unanswered": "<side> <boundary> <offset>", "error": ...} at
        the first one that got no answer within `limit` seconds (the program hangs: it is asked
        nothing more).
    {"cmd": "focused"}
        the element that last told it took the focus (as a screen reader follows it), described as
        in the tree, with its path; null when none has it now.
    {"cmd": "caretLine", "role": r, "name": n}
        the caret, the character count, and the line at the caret as a screen reader asks for it
        when the caret moves ({"text", "start", "end"}), with "rows": where its first, middle and
        last characters stand on screen, from the top (its line feed left out).
"""

import sys

import atspi_probe
from atspi_probe import Atspi, GLib, describe, path_of, say

BOUNDARIES = {
    "char": Atspi.TextBoundaryType.CHAR,
    "word-start": Atspi.TextBoundaryType.WORD_START,
    "word-end": Atspi.TextBoundaryType.WORD_END,
    "sentence-start": Atspi.TextBoundaryType.SENTENCE_START,
    "sentence-end": Atspi.TextBoundaryType.SENTENCE_END,
    "line-start": Atspi.TextBoundaryType.LINE_START,
    "line-end": Atspi.TextBoundaryType.LINE_END,
}

class TextProbe(atspi_probe.Probe):
    def units(self, command):
        text = self.element(command).get_text_iface()
        if text is None:
            return {"error": "no text interface"}
        # Every call waits this long at most for its answer: a program that loops never answers.
        limit = int(command.get("limit", 10) * 1000)
        Atspi.set_timeout(limit, limit)
        sides = {
            "before": text.get_text_before_offset,
            "at": text.get_text_at_offset,
            "after": text.get_text_after_offset,
        }
        answers = {}
        count = text.get_character_count()
        for offset in range(count + 1):
            for boundary, kind in BOUNDARIES.items():
                for side, ask in sides.items():
                    key = "%s %s %d" % (side, boundary, offset)
                    try:
                        unit = ask(offset, kind)
                    except GLib.Error as error:
                        return {"unanswered": key, "error": str(error), "asked": len(answers)}
                    answers[key] = [unit.content, unit.start_offset, unit.end_offset]
        return {"asked": len(answers), "units": answers}

    def caret_line(self, command):
        text = self.element(command).get_text_iface()
        caret = text.get_caret_offset()
        line = text.get_text_at_offset(caret, Atspi.TextBoundaryType.LINE_START)
        shown = line.content.rstrip("\n")
        # Its first, middle and last characters: on one row when the line is a row.
        ends = {line.start_offset, line.start_offset + len(shown) // 2, line.start_offset + len(shown) - 1}
        rows = sorted({text.get_character_extents(offset, Atspi.CoordType.SCREEN).y
                       for offset in ends if offset >= line.start_offset})
        return {"caret": caret, "count": text.get_character_count(), "rows": rows,
                "line": {"text": line.content, "start": line.start_offset, "end": line.end_offset}}

    def on_event(self, event):
        super().on_event(event)
        # What a screen reader takes for the focus: the element that last said it took it.
        try:
            if (event.type == "object:state-changed:focused" and event.detail1 == 1
                    and event.source.get_process_id() == self.pid):
                self.focus = event.source
        except GLib.Error:
            pass

    def focused(self):
        element = getattr(self, "focus", None)
        try:
            if element is not None and element.get_state_set().contains(Atspi.StateType.FOCUSED):
                return {"focused": describe(element, path_of(element))}
        except GLib.Error:
            pass
        return {"focused": None}

    def answer(self, command):
        if command["cmd"] == "units":
            return self.units(command)
        if command["cmd"] == "focused":
            return self.focused()
        if command["cmd"] == "caretLine":
            return self.caret_line(command)
        return super().answer(command)


if __name__ == "__main__":
    atspi_probe.Probe = TextProbe
    atspi_probe.main()
