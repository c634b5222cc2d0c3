"""The Jupyter kernel driven by a real client: jupyter_client starts the
installed "kalrix" kernel and runs cells as a front end does."""

import base64
import os
import struct
import unittest

from jupyter_client.manager import start_new_kernel

TIMEOUT = 120  # seconds for one cell, generous for a loaded machine


def numbers(text):
    """The numbers a loop printed, one a line, without the break line."""
    return [int(l) for l in text.split("\n") if l.strip().isdigit()]


class Cell:
    """What one executed cell produced."""

    def __init__(self, reply, stdout, stderr, errors, prompts, pictures):
        self.reply = reply["content"]
        self.pictures = pictures
        self.stdout = stdout
        self.stderr = stderr
        self.errors = errors
        self.prompts = prompts


class KernelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.km, cls.kc = start_new_kernel(kernel_name="kalrix", startup_timeout=TIMEOUT)

    @classmethod
    def tearDownClass(cls):
        cls.kc.stop_channels()
        cls.km.shutdown_kernel(now=False)

    def run_cell(self, code, answers=None, on_output=None):
        """Runs `code`; `answers` reply to input requests in order; `on_output`
        sees the stdout text so far after each stream message."""
        out, err, errors, prompts, pictures = [], [], [], [], []
        answers = list(answers or [])

        def output_hook(msg):
            kind, content = msg["msg_type"], msg["content"]
            if kind == "stream":
                (out if content["name"] == "stdout" else err).append(content["text"])
                if on_output:
                    on_output("".join(out))
            elif kind == "error":
                errors.append(content)
            elif kind == "display_data":
                pictures.append(base64.b64decode(content["data"]["image/png"]))

        def stdin_hook(msg):
            prompts.append(msg["content"]["prompt"])
            self.kc.input(answers.pop(0) if answers else "")

        # Without stop_on_error: the kernel's queue is not aborted after an
        # error, which would race with the cell sent next.
        reply = self.kc.execute_interactive(
            code, allow_stdin=True, stop_on_error=False, timeout=TIMEOUT, output_hook=output_hook, stdin_hook=stdin_hook)
        return Cell(reply, "".join(out), "".join(err), errors, prompts, pictures)

    def test_state_and_program_live_across_cells(self):
        self.run_cell("a=2^100\n10 print 2^100+1")
        c = self.run_cell("print a\nrun")
        self.assertEqual(c.reply["status"], "ok")
        self.assertEqual(c.stdout, " 1267650600228229401496703205376 \n 1267650600228229401496703205377 \n")
        # Text is converted at the interpreter's boundary: two characters, four bytes.
        self.assertEqual(self.run_cell('print "日本";len("日本")').stdout, "日本 4 \n")
        self.run_cell("new")

    def test_auto_numbers_the_lines_of_its_cell(self):
        c = self.run_cell("auto\nprint 5\nprint 6")
        self.assertEqual(c.stdout, "")
        # The next cell is at the prompt again.
        self.assertEqual(self.run_cell("run").stdout, " 5 \n 6 \n")
        self.run_cell("new")

    def test_errors_are_reported_with_message_and_line(self):
        for code, message, line in [
            ("print 1/0\nprint 5", "Division by 0", None),
            ("10 print 7\n20 print 1/0\n30 print 8\nrun\nprint 5", "Division by 0 in 20", " 7 \n"),
        ]:
            with self.subTest(code=code):
                c = self.run_cell(code)
                self.assertEqual(c.reply["status"], "error")
                self.assertEqual(c.reply["evalue"], message)
                self.assertEqual([e["evalue"] for e in c.errors], [message])
                # The message is the error's, not repeated as output; the
                # cell stops at the failing line.
                self.assertEqual(c.stdout, line or "")
        # The interpreter lives on.
        self.assertEqual(self.run_cell("new\nprint 3").stdout, " 3 \n")

    def test_input_and_strinput_ask_through_the_front_end(self):
        c = self.run_cell('10 input "n";n\n20 strinput "s";s$\n30 print n*2;s$\nrun',
                          answers=["21", "hello, world"])
        self.assertEqual(c.reply["status"], "ok")
        self.assertEqual(c.prompts, ["n? ", "s? "])
        self.assertEqual(c.stdout, " 42 hello, world\n")
        self.run_cell("new")

    def test_a_key_is_asked_through_the_front_end(self):
        # The overwrite question of save takes one key: the first character.
        c = self.run_cell('new\n10 print 1\nsave "kernkey"\nsave "kernkey"\nprint 5', answers=["yes"])
        self.assertEqual(c.reply["status"], "ok")
        self.assertEqual(len(c.prompts), 1)
        self.assertIn("(Y/N)", c.prompts[0])
        self.assertTrue(c.stdout.endswith(" 5 \n"), c.stdout)
        self.run_cell("new")

    def test_interrupt_breaks_and_cont_resumes(self):
        self.run_cell("10 i=i+1:if i@20000=0 then print i\n20 goto 10")
        seen = []

        def interrupt_on_first_line(text):
            if "\n" in text and not seen:
                seen.append(text)
                self.km.interrupt_kernel()

        c = self.run_cell("run\nprint 999", on_output=interrupt_on_first_line)
        self.assertEqual(c.reply["status"], "error")
        self.assertEqual(c.reply["ename"], "KeyboardInterrupt")
        self.assertRegex(c.stdout, r"Break in (10|20)\n$")
        self.assertNotIn(" 999 ", c.stdout)  # the rest of the cell is not run
        first = numbers(c.stdout)
        seen.clear()
        c = self.run_cell("cont", on_output=interrupt_on_first_line)
        self.assertRegex(c.stdout, r"Break in (10|20)\n$")
        later = numbers(c.stdout)
        # Resumed where it stopped, not started again.
        self.assertEqual(later[0], first[-1] + 20000)
        self.run_cell("new")

    def test_interrupt_while_input_is_awaited(self):
        # The front end never answers: the break cancels the entry.
        km, kc = self.km, self.kc
        msg_id = kc.execute('10 input "x";x\nrun', allow_stdin=True, stop_on_error=False)
        request = kc.get_stdin_msg(timeout=TIMEOUT)
        self.assertEqual(request["content"]["prompt"], "x? ")
        km.interrupt_kernel()
        reply = kc.get_shell_msg(timeout=TIMEOUT)
        while reply["parent_header"].get("msg_id") != msg_id:
            reply = kc.get_shell_msg(timeout=TIMEOUT)
        self.assertEqual(reply["content"]["ename"], "KeyboardInterrupt")
        self.assertEqual(self.run_cell("new\nprint 4").stdout, " 4 \n")

    def test_completion_of_keywords(self):
        reply = self.kc.complete("10 pri", 6, reply=True, timeout=TIMEOUT)["content"]
        self.assertIn("print", reply["matches"])
        self.assertEqual(reply["cursor_start"], 3)
        reply = self.kc.complete("x=gc", 4, reply=True, timeout=TIMEOUT)["content"]
        self.assertIn("gcd(", reply["matches"])

    def test_a_cell_that_draws_shows_the_screen(self):
        c = self.run_cell("screen 23\ncircle (100,100),50,14\nprint 1")
        self.assertEqual(c.stdout, " 1 \n")
        self.assertEqual(len(c.pictures), 1)
        png = c.pictures[0]
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (640, 480))
        # Text alone leaves the screen as it was: no picture.
        self.assertEqual(self.run_cell("print 2").pictures, [])
        self.assertEqual(len(self.run_cell("line (0,0)-(639,479),12").pictures), 1)

    def test_help_topics_on_shift_tab(self):
        reply = self.kc.inspect("print gcd(12,18)", 8, reply=True, timeout=TIMEOUT)["content"]
        self.assertTrue(reply["found"])
        self.assertIn("greatest common divisor", reply["data"]["text/plain"])
        reply = self.kc.inspect("print nosuchname", 10, reply=True, timeout=TIMEOUT)["content"]
        self.assertEqual(reply["status"], "ok")
        self.assertFalse(reply["found"])
        # help in a cell is an ordinary line.
        self.assertIn("greatest common divisor", self.run_cell('help "gcd"').stdout)

    def test_system_ends_the_interpreter_and_the_next_cell_starts_anew(self):
        self.run_cell("b=5")
        c = self.run_cell("system")
        self.assertEqual(c.reply["status"], "ok")
        self.assertIn("ended with status 0", c.stderr)
        self.assertEqual(self.run_cell("print b").stdout, " 0 \n")

    def test_restart_starts_a_fresh_interpreter(self):
        self.run_cell("c=7")
        self.km.restart_kernel(now=False)
        self.kc.wait_for_ready(timeout=TIMEOUT)
        self.assertEqual(self.run_cell("print c").stdout, " 0 \n")


class InterpreterChoiceTest(unittest.TestCase):
    def test_missing_interpreter_is_a_cell_error(self):
        env = dict(os.environ, KALRIX_INTERPRETER="/nonexistent/kalrix")
        km, kc = start_new_kernel(kernel_name="kalrix", startup_timeout=TIMEOUT, env=env)
        try:
            reply = kc.execute_interactive("print 1", timeout=TIMEOUT, output_hook=lambda m: None)
            self.assertEqual(reply["content"]["status"], "error")
            self.assertIn("cannot start the interpreter /nonexistent/kalrix", reply["content"]["evalue"])
        finally:
            kc.stop_channels()
            km.shutdown_kernel(now=True)


if __name__ == "__main__":
    unittest.main()
