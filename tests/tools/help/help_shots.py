#!/usr/bin/env python3
"""help_shots.py SHOTS_DIR WORK_DIR PAGE.html...: a screenshot of each page, 1000 x 900 as the browser
shows it, into SHOTS_DIR/help_NAME.png. One headless browser takes them all, driven through its
DevTools pipe (file descriptors 3 and 4): starting the browser is most of the time a screenshot takes.
Prints "no screenshot of NAME" for a page it could not take and exits with 1 then."""

import base64
import fcntl
import json
import os
import pathlib
import subprocess
import sys
import time


class Browser:
    def __init__(self, work):
        commands_r, commands_w = os.pipe()
        replies_r, replies_w = os.pipe()
        # Ends the browser gets are moved to 3 and 4 in the child, so none of them may already be there.
        self.to_child = [fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in (commands_r, replies_w)]
        self.write_fd = fcntl.fcntl(commands_w, fcntl.F_DUPFD_CLOEXEC, 10)
        self.read_fd = fcntl.fcntl(replies_r, fcntl.F_DUPFD_CLOEXEC, 10)
        for fd in (commands_r, commands_w, replies_r, replies_w):
            os.close(fd)

        def child_pipes():
            os.dup2(self.to_child[0], 3)
            os.dup2(self.to_child[1], 4)

        home = os.path.join(work, "home")
        # The browser keeps a crash database under the home folder whatever its profile: a scratch one.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=1000,900",
             "--remote-debugging-pipe", "about:blank"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=child_pipes, close_fds=False)
        for fd in self.to_child:
            os.close(fd)
        self.pending = b""
        self.next_id = 0
        self.events = []

    def _message(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.read_fd, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.write_fd, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, session, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[i]
                    return
            self.events.append(self._message())
        raise RuntimeError(f"no {method}")

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    shots, work, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(shots, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    failed = False
    browser = None
    try:
        browser = Browser(work)
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Page.enable", session=session)
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 1000, "height": 900, "deviceScaleFactor": 1, "mobile": False}, session)
        for page in pages:
            name = pathlib.Path(page).stem
            out = os.path.join(shots, f"help_{name}.png")
            if os.path.exists(out):
                os.remove(out)
            try:
                browser.events.clear()
                navigated = browser.call("Page.navigate", {"url": pathlib.Path(page).resolve().as_uri()}, session)
                if navigated.get("errorText"):
                    raise RuntimeError(navigated["errorText"])
                browser.wait_event("Page.loadEventFired", session)
                data = browser.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
                with open(out, "wb") as f:
                    f.write(base64.b64decode(data))
            except (RuntimeError, OSError, KeyError, ValueError) as error:
                print(f"{name}: {error}")
            if not (os.path.exists(out) and os.path.getsize(out) > 0):
                print(f"no screenshot of {name}")
                failed = True
    except (RuntimeError, OSError, KeyError, ValueError) as error:
        print(f"the browser could not be driven: {error}")
        failed = True
    finally:
        if browser:
            browser.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
