#!/usr/bin/python3
"""The nodes nearby on the web page, in headless Chromium, against the
headless node with a DNS-SD responder the test answers for
(tests/web/NearbyWebNode.cpp: nothing is announced or looked for on the
machine's network, and every address is on loopback).

- The API answers the nearby table; the page shows each node nearby with
  its nickname, address and port, a nickname with markup in it as plain
  text (no element made of it, no script run).
- Register asks first: dismissed, nothing is registered; accepted, the node
  is registered and its row says so.
- A node lost and a node found reach the page through its live socket; the
  responder gone shows a quiet line in place of the table, with no dialog.
- The announce setting is on the settings page and is saved from there.
- The page logs no console error.

    tests/browser/nearby_page_test.py PATH-TO-web_nearby_node [SCREENSHOT.png]

Every wait is bounded."""
import json
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import (NoAlertPresentException, StaleElementReferenceException,
                                        WebDriverException)
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,900", "--lang=ja"]
HOSTILE = "<img src=x onerror=window.__pwned=1>ハック"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Events:
    """The node's --json events, read on a thread of their own so that
    every wait for one is bounded."""

    def __init__(self, node):
        self.lines = queue.Queue()
        threading.Thread(target=self._read, args=(node.stdout,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.lines.put(line)

    def next(self, name, deadline=20):
        end = time.monotonic() + deadline
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {name} event from the node")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == name:
                return event


def send(node, line):
    node.stdin.write(line + "\n")
    node.stdin.flush()


def api(url, token, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    headers = {"Authorization": f"Bearer {token}"}
    if data is not None:
        headers["Content-Type"] = "application/json"
    with urllib.request.urlopen(urllib.request.Request(url + path, data=data, headers=headers),
                                timeout=10) as answer:
        return json.loads(answer.read())["events"]


def nearby_rows(driver):
    """The nearby table's rows as the page shows them, read at once: nickname,
    address, port, state, and whether a Register button is there."""
    return [tuple(row) for row in driver.execute_script(
        "return [...document.querySelectorAll('#nearby-table tbody tr')].map((tr) => {"
        "  const c = tr.querySelectorAll('td');"
        "  return [c[1].textContent, c[2].textContent, c[3].textContent, c[4].textContent,"
        "          !!tr.querySelector('button.register')]; });")]


def main():
    binary = os.path.abspath(sys.argv[1])
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    root = tempfile.mkdtemp(prefix="tovrel-nearby-web-")
    folder = os.path.join(root, "a")
    os.makedirs(folder)
    with open(os.path.join(folder, "Setting.ini"), "w", encoding="ascii") as f:
        f.write(f"[SET_SERVER]\r\nFILE_PORT={free_port()}\r\nNICKNAME=a\r\n")
    bee_port, hostile_port, carol_port = free_port(), free_port(), free_port()
    node = subprocess.Popen([binary, folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True,
                            env=dict(os.environ, TOVREL_GATEWAY="none"))
    events = Events(node)
    driver = None
    try:
        page = events.next("web-page")
        url = page["url"]
        with open(page["token-file"], encoding="ascii") as f:
            token = f.read().strip()
        send(node, f"found bee 127.0.0.1 {bee_port} bee")
        events.next("nearby-found")
        send(node, f"found hostile 127.0.0.1 {hostile_port} {HOSTILE}")
        events.next("nearby-found")

        # The API's table: both nodes, the nickname as it came.
        table = api(url, token, "api/nearby")
        shown = {(e["nickname"], e["host"], e["port"], e["registered"]) for e in table if e["event"] == "nearby"}
        assert shown == {("bee", "127.0.0.1", bee_port, 0), (HOSTILE, "127.0.0.1", hostile_port, 0)}, table
        assert table[-1] == {"event": "end", "table": "nearby"}, table

        options = Options()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for arg in CHROMIUM_ARGS + [f"--user-data-dir={os.path.join(root, 'chromium')}"]:
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        options.add_experimental_option("prefs", {"intl.accept_languages": "ja,en"})
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                  options=options)
        wait = WebDriverWait(driver, 20)
        driver.get(url)
        wait.until(lambda d: d.find_elements(By.ID, "token"))
        driver.get_log("browser")  # the login page came as a 401; the page starts here
        driver.find_element(By.ID, "token").send_keys(token)
        driver.find_element(By.ID, "enter").click()
        wait.until(lambda d: d.find_elements(By.ID, "nearby-table"))
        assert driver.execute_script("return document.documentElement.lang") == "ja"
        wait.until(lambda d: len(nearby_rows(d)) == 2)
        assert driver.find_element(By.CSS_SELECTOR, "#nearby h2").text == "近くのノード"
        rows = nearby_rows(driver)
        assert ("bee", "127.0.0.1", str(bee_port), "", True) in rows, rows
        assert (HOSTILE, "127.0.0.1", str(hostile_port), "", True) in rows, rows
        # The markup stays text: no element was made of it, and it ran nothing.
        assert not driver.find_elements(By.CSS_SELECTOR, "#nearby-table img"), "markup became an element"
        assert driver.execute_script("return window.__pwned === undefined"), "a nickname ran a script"
        assert not driver.find_element(By.ID, "nearby-note").is_displayed()
        if screenshot:
            driver.save_screenshot(screenshot)

        def register(nickname):
            """Clicks the Register button of `nickname`'s row (the table may be
            drawn anew meanwhile: then its new row is clicked)."""
            def clicked(d):
                try:
                    for tr in d.find_elements(By.CSS_SELECTOR, "#nearby-table tbody tr"):
                        if tr.find_elements(By.TAG_NAME, "td")[1].get_attribute("textContent") == nickname:
                            tr.find_element(By.CSS_SELECTOR, "button.register").click()
                            return True
                except StaleElementReferenceException:
                    pass
                return False
            wait.until(clicked)

        # Register asks first; dismissed, nothing is registered.
        register("bee")
        WebDriverWait(driver, 10).until(lambda d: d.switch_to.alert)
        question = driver.switch_to.alert.text
        assert "bee" in question and f"127.0.0.1:{bee_port}" in question, question
        driver.switch_to.alert.dismiss()
        assert not [e for e in api(url, token, "api/nodes") if e["event"] == "node"], "registered unasked"
        # Accepted: registered, and the row says so.
        register("bee")
        WebDriverWait(driver, 10).until(lambda d: d.switch_to.alert)
        driver.switch_to.alert.accept()
        wait.until(lambda d: ("bee", "127.0.0.1", str(bee_port), "登録済", False) in nearby_rows(d))
        wait.until(lambda d: "bee" in d.find_element(By.ID, "node-table").text)
        nodes = [e for e in api(url, token, "api/nodes") if e["event"] == "node"]
        assert len(nodes) == 1 and f"127.0.0.1:{bee_port}" in nodes[0]["node"], nodes

        # What the responder sees next reaches the page by itself.
        send(node, "lost hostile")
        send(node, f"found carol 127.0.0.1 {carol_port} キャロル")
        wait.until(lambda d: sorted(r[0] for r in nearby_rows(d)) == ["bee", "キャロル"])
        # The responder goes: a quiet line instead of the table, no dialog.
        send(node, "unavailable avahi-daemon is not running")
        wait.until(lambda d: d.find_element(By.ID, "nearby-note").is_displayed())
        note = driver.find_element(By.ID, "nearby-note")
        assert note.text == "近くのノードは見つけられません (avahi-daemon に届きません)", note.text
        assert note.get_attribute("title") == "avahi-daemon is not running"
        assert not driver.find_element(By.ID, "nearby-table").is_displayed()
        try:
            driver.switch_to.alert
            raise AssertionError("a dialog for the missing responder")
        except NoAlertPresentException:
            pass

        # The announce setting, saved from the settings page.
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=settings]").click()
        field = driver.find_element(By.CSS_SELECTOR, "#settings-form [name=announce]")
        wait.until(lambda d: field.get_attribute("value") == "on")
        label = field.find_element(By.XPATH, "preceding-sibling::label[1]").text
        assert label == "このノードを近くのノードに知らせる (on/off)", label
        field.clear()
        field.send_keys("off")
        driver.find_element(By.CSS_SELECTOR, "#settings-form button").click()
        WebDriverWait(driver, 10).until(
            lambda d: [e for e in api(url, token, "api/settings") if e.get("announce") == "off"])

        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        assert not errors, f"console errors: {errors}"
        print("nodes nearby on the web page: the API's table, rows with a nickname kept as text, "
              "Register after a question, found and lost pushed, the quiet line, the announce "
              "setting, no console error")
        return 0
    finally:
        if driver:
            try:
                driver.quit()
            except WebDriverException:
                pass
        try:
            send(node, "quit")
            node.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            node.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
