"""Jupyter kernel for Kalrix.

One interpreter process per kernel runs in stream mode with a marker
(`kalrix -q --batch --marker M`, see the README). A cell is sent line by line,
as typed at the prompt; after each line the interpreter writes the marker line
once it waits at the prompt again, "M?" when a program waits for a line, "M!"
for a key, and "M#N" in front of an error message. Output between markers is
published as it arrives.
"""

import base64
import codecs
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import uuid

from ipykernel.kernelbase import Kernel

__version__ = "1.0"

# Characters of a name being completed: keywords, `(`-functions, `$` names.
_WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_$#]*\(?$")


def find_interpreter(recorded=None):
    """The interpreter to run: KALRIX_INTERPRETER, else the path recorded at
    installation, else `kalrix` on PATH."""
    env = os.environ.get("KALRIX_INTERPRETER")
    if env:
        return env
    if recorded:
        return recorded
    return shutil.which("kalrix") or "kalrix"


class InterpreterEnded(Exception):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


class Interpreter:
    """The long-lived interpreter process and the marker protocol."""

    def __init__(self, path, on_output):
        self.marker = "<kx-" + uuid.uuid4().hex + ">"
        self.on_output = on_output  # called with (stream name, text)
        # The graphics screen is written here when it changed (marker "M*").
        self.picture_dir = tempfile.mkdtemp(prefix="kalrix-kernel-")
        self.picture = os.path.join(self.picture_dir, "screen.png")
        self.picture_changed = False
        # No window: the notebook shows the screen.
        env = dict(os.environ, KALRIX_VIDEO="none")
        # A session of its own: the interrupt reaches it only when forwarded,
        # once, by the kernel.
        self.proc = subprocess.Popen(
            [path, "-q", "--batch", "--marker", self.marker, "--picture", self.picture],
            env=env,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            start_new_session=True,
        )
        self.decoders = {
            fd: codecs.getincrementaldecoder("utf-8")("replace")
            for fd in (self.proc.stdout.fileno(), self.proc.stderr.fileno())
        }
        self.buf = ""
        self.open_fds = set(self.decoders)
        self.errors = []  # (program line, message) of the lines since the last cell
        self.swallow_newline = False
        self.offer = ""  # the line number `auto` offers at the prompt
        self.wait()  # the first prompt

    def alive(self):
        return self.proc.poll() is None

    def send(self, text):
        # A line sent completes the offered line; its line end is not shown.
        self.swallow_newline = bool(self.offer)
        self.offer = ""
        try:
            self.proc.stdin.write(text.encode("utf-8", "replace") + b"\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass  # the end of output tells what happened

    def interrupt(self):
        if self.alive():
            try:
                os.kill(self.proc.pid, signal.SIGINT)
            except ProcessLookupError:
                pass

    def _read(self):
        """Blocks until output or the end of output; False at the end."""
        out_fd = self.proc.stdout.fileno()
        while self.open_fds:
            ready, _, _ = select.select(list(self.open_fds), [], [])
            got_stdout = False
            for fd in ready:
                data = os.read(fd, 65536)
                if not data:
                    self.open_fds.discard(fd)
                    if fd == out_fd:
                        return False
                    continue
                text = self.decoders[fd].decode(data)
                if fd == out_fd:
                    self.buf += text
                    got_stdout = True
                elif text:
                    self.on_output("stderr", text)
            if got_stdout:
                return True
        return False

    def _publish(self, text):
        if self.swallow_newline and text:
            # The line end that follows an answer; the front end showed the
            # prompt and the answer already.
            self.swallow_newline = False
            if text.startswith("\n"):
                text = text[1:]
        if text:
            self.on_output("stdout", text)

    def wait(self):
        """Publishes output until the interpreter waits: returns ("", None) at
        the prompt, ("?", prompt) for a line, ("!", prompt) for a key. Error
        messages are collected in `errors` instead of being published."""
        m = self.marker
        while True:
            at = self.buf.find(m)
            if at < 0:
                # Whole lines go out; the rest may be a prompt whose marker
                # is still on its way.
                cut = self.buf.rfind("\n") + 1
                self._publish(self.buf[:cut])
                self.buf = self.buf[cut:]
            else:
                end = self.buf.find("\n", at)
                line_start = self.buf.rfind("\n", 0, at) + 1
                if end >= 0:
                    kind = self.buf[at + len(m): end]
                    if kind.startswith("#"):
                        msg_end = self.buf.find("\n", end + 1)
                        if msg_end >= 0:
                            self._publish(self.buf[:at])
                            message = self.buf[end + 1: msg_end].rstrip()
                            line = int(kind[1:] or 0)
                            self.errors.append((line, message))
                            self.buf = self.buf[msg_end + 1:]
                            continue
                    else:
                        self._publish(self.buf[:line_start])
                        prompt = self.buf[line_start:at]
                        self.buf = self.buf[end + 1:]
                        if kind in ("", "*"):
                            self.picture_changed |= kind == "*"
                            self.offer = prompt
                            return "", None
                        return kind, prompt
                else:
                    self._publish(self.buf[:line_start])
                    self.buf = self.buf[line_start:]
            if not self._read():
                self._publish(self.buf)
                self.buf = ""
                raise InterpreterEnded(self.proc.wait())

    def answer(self, text, prompt):
        self.send(text)
        self.swallow_newline = bool(prompt)

    def end_entry(self):
        """Ends `auto` at the end of a cell, as Ctrl-C does at the prompt, so
        that the next cell starts at the prompt."""
        if self.offer:
            self.send("\x03")
            self.wait()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()  # the end of input ends the session
            except OSError:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for f in (self.proc.stdout, self.proc.stderr):
            f.close()
        shutil.rmtree(self.picture_dir, ignore_errors=True)

    def take_picture(self):
        """The PNG of the graphics screen when it changed since the last call."""
        if not self.picture_changed:
            return None
        self.picture_changed = False
        try:
            with open(self.picture, "rb") as f:
                return f.read()
        except OSError:
            return None


class KalrixKernel(Kernel):
    implementation = "kalrix_kernel"
    implementation_version = __version__
    language = "kalrix"
    language_version = "8.8"
    language_info = {
        "name": "kalrix",
        "mimetype": "text/x-kalrix",
        "file_extension": ".kx",
        "pygments_lexer": "qbasic",
    }
    banner = "Kalrix: exact computation and number theory in BASIC"
    interpreter_path = None

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.interp = None
        self.keywords = None
        self.interrupted = False
        self.in_input = False

    # --- output ---------------------------------------------------------

    def _stream(self, name, text):
        self.send_response(self.iopub_socket, "stream", {"name": name, "text": text})

    def _error(self, ename, evalue, traceback):
        content = {"ename": ename, "evalue": evalue, "traceback": traceback}
        self.send_response(self.iopub_socket, "error", content)
        return dict(content, status="error", execution_count=self.execution_count)

    # --- the interpreter ------------------------------------------------

    def _start(self):
        path = find_interpreter(self.interpreter_path)
        try:
            self.interp = Interpreter(path, self._stream)
        except OSError as e:
            self.interp = None
            raise RuntimeError("cannot start the interpreter %s: %s" % (path, e.strerror))
        except InterpreterEnded as e:
            self.interp = None
            raise RuntimeError("the interpreter %s ended at start with status %d" % (path, e.status))

    def _on_sigint(self, signum, frame):
        self.interrupted = True
        if self.interp is not None:
            self.interp.interrupt()
        if self.in_input:
            raise KeyboardInterrupt

    def _ask(self, kind, prompt):
        """An answer for the interpreter's request through the front end, or
        None when there is none (the program is then interrupted)."""
        self.in_input = True
        try:
            value = self.raw_input(prompt)
        except KeyboardInterrupt:
            return None
        except Exception as e:  # no front end for input (nbconvert), end of input
            if not self.interrupted:
                self._stream("stderr", "%s\n[no answer: %s]\n" % (prompt, e))
            # Cancelled by the break; repeated should the program go on asking.
            self.interrupted = True
            self.interp.interrupt()
            return None
        finally:
            self.in_input = False
        return value[:1] if kind == "!" else value

    def do_execute(self, code, silent, store_history=True, user_expressions=None, allow_stdin=False):
        self.interrupted = False
        self._allow_stdin = allow_stdin
        previous = signal.signal(signal.SIGINT, self._on_sigint)
        try:
            return self._execute(code)
        finally:
            signal.signal(signal.SIGINT, previous)

    def _execute(self, code):
        ok = {"status": "ok", "execution_count": self.execution_count,
              "payload": [], "user_expressions": {}}
        if self.interp is None or not self.interp.alive():
            try:
                self._start()
            except RuntimeError as e:
                return self._error("KalrixError", str(e), [str(e)])
        interp = self.interp
        interp.errors.clear()
        try:
            for line in code.splitlines():
                if self.interrupted or not line.strip():
                    continue
                interp.send(line)
                kind, prompt = interp.wait()
                while kind:
                    value = self._ask(kind, prompt)
                    if value is not None:
                        interp.answer(value, prompt)
                    kind, prompt = interp.wait()
                if interp.errors:
                    break
            interp.end_entry()
        except InterpreterEnded as e:
            self.interp.close()
            self.interp = None
            text = "[the interpreter ended with status %d; the next cell starts a new one]\n" % e.status
            self._stream("stderr", text)
            if e.status != 0:
                return self._error("KalrixExit", "status %d" % e.status, [text.strip()])
            return ok
        png = interp.take_picture()
        if png:
            # What the cell drew, below its output.
            self.send_response(self.iopub_socket, "display_data", {
                "data": {"image/png": base64.b64encode(png).decode("ascii"),
                         "text/plain": "<graphics screen>"},
                "metadata": {}})
        if interp.errors:
            line, message = interp.errors[0]
            return self._error("KalrixError", message, [message])
        if self.interrupted:
            return {"status": "error", "execution_count": self.execution_count,
                    "ename": "KeyboardInterrupt", "evalue": "Break", "traceback": []}
        return ok

    # --- completion -----------------------------------------------------

    def _keywords(self):
        if self.keywords is None:
            path = find_interpreter(self.interpreter_path)
            try:
                out = subprocess.run([path, "--keywords"], capture_output=True, timeout=30,
                                     check=True, text=True).stdout
                self.keywords = sorted({w for w in out.split("\n") if w and " " not in w})
            except (OSError, subprocess.SubprocessError):
                return []
        return self.keywords

    def do_complete(self, code, cursor_pos):
        before = code[:cursor_pos]
        m = _WORD.search(before)
        if not m:
            return {"status": "ok", "matches": [], "cursor_start": cursor_pos,
                    "cursor_end": cursor_pos, "metadata": {}}
        word = m.group(0).lower()
        matches = [k for k in self._keywords() if k.startswith(word)]
        return {"status": "ok", "matches": matches, "cursor_start": m.start(),
                "cursor_end": cursor_pos, "metadata": {}}

    # --- help topics (Shift-Tab) ---------------------------------------

    def do_inspect(self, code, cursor_pos, detail_level=0, omit_sections=()):
        # The name under or just before the cursor.
        start = cursor_pos
        while start > 0 and (code[start - 1].isalnum() or code[start - 1] in "_$#"):
            start -= 1
        end = cursor_pos
        while end < len(code) and (code[end].isalnum() or code[end] in "_$#"):
            end += 1
        name = code[start:end]
        text = self._help(name) if name and name[0].isalpha() else None
        return {"status": "ok", "found": text is not None,
                "data": {"text/plain": text} if text else {}, "metadata": {}}

    def _help(self, topic):
        """The reference text of `topic`, shown by an interpreter of its own so
        that the notebook's session is not touched; None when there is none
        (no reference built in: an error; an unknown topic: one line)."""
        path = find_interpreter(self.interpreter_path)
        try:
            r = subprocess.run([path, "-q", "--batch", 'help "%s"' % topic], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=30, text=True)
        except (OSError, subprocess.SubprocessError):
            return None
        # An unknown topic is answered with one line; a topic has its title,
        # a description and its forms.
        return r.stdout if r.returncode == 0 and len(r.stdout.strip().splitlines()) > 1 else None

    def do_shutdown(self, restart):
        if self.interp is not None:
            self.interp.close()
            self.interp = None
        return {"status": "ok", "restart": restart}


def main():
    argv = sys.argv[1:]
    if "--interpreter" in argv:
        i = argv.index("--interpreter")
        KalrixKernel.interpreter_path = argv[i + 1]
        del argv[i: i + 2]
    from ipykernel.kernelapp import IPKernelApp

    IPKernelApp.launch_instance(argv=argv, kernel_class=KalrixKernel)


if __name__ == "__main__":
    main()
