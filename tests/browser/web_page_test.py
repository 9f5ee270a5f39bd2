#!/usr/bin/python3
"""The web page of tovrel-node in headless Chromium, against two real nodes
on loopback: the login page says where the token is and logs no console
error (its icon comes without the token); log in with the token (a wrong one
shows the login again), add the second node, fetch its list, search, download
a file and watch its bar reach 100 %, the file byte-identical; a result with a
very long name and path keeps its download button inside a 1280-pixel
window; the page logs no console error; the logout button ends the session
(its cookie, a random id and not the token, is then refused).

    tests/browser/web_page_test.py PATH-TO-tovrel-node [SCREENSHOT.png]

Every wait is bounded; the whole run takes well under a minute."""
import json
import re
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,900", "--lang=ja"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_node(binary, folder, port, *extra):
    with open(os.path.join(folder, "Setting.ini"), "w", encoding="ascii") as f:
        f.write(f"[SET_SERVER]\r\nFILE_PORT={port}\r\nNICKNAME={os.path.basename(folder)}\r\n")
    # The nodes look for no home gateway: nothing leaves loopback.
    return subprocess.Popen([binary, "--data-dir", folder, "--json", "--port-mapping", "off", *extra],
                            stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def read_event(node, name, deadline=20):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        line = node.stdout.readline()
        if not line:
            break
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("event") == name:
            return event
    raise AssertionError(f"no {name} event from the node")


def main():
    binary = os.path.abspath(sys.argv[1])
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    root = tempfile.mkdtemp(prefix="tovrel-web-")
    a_dir, b_dir, shared = (os.path.join(root, n) for n in ("a", "b", "shared"))
    for d in (a_dir, b_dir, shared):
        os.makedirs(d)
    payload = os.urandom(3 * 1024 * 1024 + 17)
    with open(os.path.join(shared, "report-2026.bin"), "wb") as f:
        f.write(payload)
    # A file whose name and folders are far wider than any column.
    long_dir = os.path.join(shared, *[f"folder-{i}-" + "abcdefghij" * 5 for i in range(3)])
    os.makedirs(long_dir)
    long_name = "longname-" + "0123456789" * 12 + ".bin"
    with open(os.path.join(long_dir, long_name), "wb") as f:
        f.write(b"x" * 1000)
    nodes, driver = [], None
    try:
        b_port = free_port()
        b = start_node(binary, b_dir, b_port, "--listen")
        nodes.append(b)
        read_event(b, "started")
        b.stdin.write(f"share {shared}\n")
        b.stdin.flush()
        read_event(b, "share")
        a = start_node(binary, a_dir, free_port(), "--web", "0")
        nodes.append(a)
        page = read_event(a, "web-page")
        url = page["url"]
        assert "token" not in page, "the token is never printed"
        with open(page["token-file"], encoding="ascii") as f:
            token = f.read().strip()

        options = Options()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for arg in CHROMIUM_ARGS + [f"--user-data-dir={os.path.join(root, 'chromium')}"]:
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        options.add_experimental_option("prefs", {"intl.accept_languages": "ja,en"})
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                  options=options)
        wait = WebDriverWait(driver, 20)

        # The login page says where the token is, names its icon, and that
        # icon comes without the token: nothing on the page fails.
        driver.get(url + "login")
        wait.until(lambda d: d.find_elements(By.ID, "token"))
        text = driver.find_element(By.ID, "login").text
        assert "web-token" in text and "~/.local/share/tovrel/web-token" in text, text
        icon_answers = []

        def icon_came(d):
            for entry in d.get_log("performance"):
                message = json.loads(entry["message"])["message"]
                if message["method"] == "Network.responseReceived":
                    response = message["params"]["response"]
                    if response["url"].endswith("/login.svg"):
                        icon_answers.append(response["status"])
            return icon_answers
        wait.until(icon_came)
        assert icon_answers == [200], icon_answers
        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        assert not errors, f"console errors on the login page: {errors}"

        # No token: the login page. A wrong token: the login page again, saying so.
        driver.get(url)
        wait.until(lambda d: d.find_elements(By.ID, "token"))
        driver.find_element(By.ID, "token").send_keys("0" * 32)
        driver.find_element(By.ID, "enter").click()
        wait.until(lambda d: d.find_elements(By.ID, "failed"))
        assert driver.find_elements(By.ID, "token"), "the login page again"
        driver.get_log("browser")  # the two refusals above are logged as 401s; the page starts here
        driver.find_element(By.ID, "token").send_keys(token)
        driver.find_element(By.ID, "enter").click()
        wait.until(lambda d: d.find_elements(By.ID, "node-table"))
        # The page speaks the language the browser asks for first (Japanese
        # unless that is English).
        first = driver.execute_script("return navigator.languages[0] || ''").lower()
        lang = driver.execute_script("return document.documentElement.lang")
        assert lang == ("en" if first.startswith("en") else "ja"), (first, lang)
        wait.until(lambda d: "off" not in d.find_element(By.ID, "live").get_attribute("class"))
        # The header says what the home gateway forwards (here nothing: mapping is off).
        wait.until(lambda d: d.find_element(By.ID, "status-mapping").text in
                   ("ポート転送: なし", "port mapping: none"))

        # Register the second node and fetch its list.
        form = driver.find_element(By.ID, "add-node")
        form.find_element(By.NAME, "host").send_keys("127.0.0.1")
        form.find_element(By.NAME, "port").send_keys(str(b_port))
        form.find_element(By.NAME, "nickname").send_keys("nodeB")
        form.find_element(By.TAG_NAME, "button").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#node-table tbody tr button"))
        driver.find_element(By.CSS_SELECTOR, "#node-table tbody tr button").click()

        # Search until the list has come, then download.
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=search]").click()
        query = driver.find_element(By.CSS_SELECTOR, "#search-form [name=q]")
        query.send_keys("report")

        def found(d):
            d.find_element(By.CSS_SELECTOR, "#search-form button").click()
            time.sleep(0.3)
            return d.find_elements(By.CSS_SELECTOR, "#result-table button.download")
        wait.until(found)
        assert "report-2026.bin" in driver.find_element(By.ID, "result-table").text
        driver.find_element(By.CSS_SELECTOR, "#result-table button.download").click()

        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=transfers]").click()
        WebDriverWait(driver, 60).until(lambda d: [
            bar for bar in d.find_elements(By.CSS_SELECTOR, "#download-table .bar")
            if bar.get_attribute("aria-valuenow") == "100"])
        WebDriverWait(driver, 30).until(
            lambda d: "完成" in d.find_element(By.ID, "download-table").text)
        got = os.path.join(a_dir, "Output", "report-2026.bin")
        WebDriverWait(driver, 10).until(lambda d: os.path.exists(got))
        with open(got, "rb") as f:
            assert f.read() == payload, "the downloaded file differs"
        if screenshot:
            driver.save_screenshot(screenshot)

        # A very long name and path: the result wraps and its download button
        # stays inside the 1280-pixel window, with nothing to scroll sideways.
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=search]").click()
        query.clear()
        query.send_keys("longname")

        def long_found(d):
            d.find_element(By.CSS_SELECTOR, "#search-form button").click()
            time.sleep(0.3)
            return [b for b in d.find_elements(By.CSS_SELECTOR, "#result-table button.download")
                    if long_name in b.find_element(By.XPATH, "./ancestor::tr").get_attribute("textContent")]
        button = wait.until(long_found)[0]
        row = button.find_element(By.XPATH, "./ancestor::tr").get_attribute("textContent")
        assert "folder-2-" in row, "the long path is shown"
        left, right, width, scroll = driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return [r.left, r.right, window.innerWidth, document.documentElement.scrollWidth];", button)
        assert width <= 1280, width
        assert 0 <= left < right <= width, (left, right, width)
        assert scroll <= width, f"the page scrolls sideways: {scroll} > {width}"

        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        assert not errors, f"console errors: {errors}"

        # A new user's card: what this node lacks (no shared folder, not
        # listening), its own link, and a pasted link that downloads a file
        # once the user agreed.
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=nodes]").click()
        wait.until(lambda d: d.find_element(By.ID, "first-run").is_displayed())
        hints = driver.find_element(By.ID, "hint-list").text
        assert "共有フォルダがありません" in hints and "接続待ちしていません" in hints, hints
        wait.until(lambda d: d.find_element(By.ID, "own-link").get_attribute("value").startswith("tovrel://"))
        driver.find_element(By.ID, "copy-link").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#messages [data-event=copied]"))
        b.stdin.write("link 0\n")
        b.stdin.flush()
        file_link = read_event(b, "link")["url"]
        # The link names the machine's address; a test reaches the node on loopback only.
        file_link = re.sub(r"^tovrel://(\[[^]]*\]|[^:/]*)", "tovrel://127.0.0.1", file_link)
        driver.find_element(By.CSS_SELECTOR, "#open-link input").send_keys(file_link)
        driver.find_element(By.CSS_SELECTOR, "#open-link button").click()
        WebDriverWait(driver, 10).until(lambda d: d.switch_to.alert)
        question = driver.switch_to.alert.text
        assert "report-2026.bin" in question, question
        driver.switch_to.alert.accept()
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=transfers]").click()
        WebDriverWait(driver, 60).until(
            lambda d: d.find_element(By.ID, "download-table").text.count("完成") == 2)
        second = os.path.join(a_dir, "Output")
        WebDriverWait(driver, 10).until(lambda d: len(os.listdir(second)) == 2)
        for name in os.listdir(second):
            with open(os.path.join(second, name), "rb") as f:
                assert f.read() == payload, f"{name} differs"

        # The cookie holds a session's id, not the token; the logout button ends
        # that session: the browser forgets the cookie and the node refuses it.
        cookie = driver.get_cookie("tovrel-session")
        assert cookie and cookie["httpOnly"] and cookie["value"] != token, cookie
        driver.find_element(By.ID, "logout").click()
        wait.until(lambda d: d.find_elements(By.ID, "token"))
        assert driver.get_cookie("tovrel-session") is None, "the cookie is cleared"
        request = urllib.request.Request(url + "api/status",
                                         headers={"Cookie": f"tovrel-session={cookie['value']}"})
        try:
            urllib.request.urlopen(request, timeout=10)
            raise AssertionError("the ended session still opens the page")
        except urllib.error.HTTPError as refused:
            assert refused.code == 401, refused.code
        driver.find_element(By.ID, "token").send_keys(token)
        driver.find_element(By.ID, "enter").click()
        wait.until(lambda d: d.find_elements(By.ID, "node-table"))

        # The page makes its own words from the node's codes: no English word
        # of the program in the Japanese page's nodes and transfers...
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=nodes]").click()
        WebDriverWait(driver, 10).until(lambda d: "接続" in d.find_element(By.ID, "node-table").text)
        for cell in driver.find_elements(By.CSS_SELECTOR, "#node-table td:nth-child(3), #node-table td:nth-child(4)"):
            assert not re.search("[A-Za-z]", cell.text), f"English in the Japanese page: {cell.text!r}"
        # ... and no Japanese text of the program in the English page, a
        # download that cannot connect included (its node has gone).
        b.stdin.write("quit\n")
        b.stdin.flush()
        b.wait(timeout=10)
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"Accept-Language": "en"}})
        driver.get(url)
        wait.until(lambda d: d.execute_script("return document.documentElement.lang") == "en")
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=search]").click()
        driver.find_element(By.CSS_SELECTOR, "#search-form [name=q]").send_keys("report")
        driver.find_element(By.CSS_SELECTOR, "#search-form button").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#result-table button.download"))
        driver.find_element(By.CSS_SELECTOR, "#result-table button.download").click()
        driver.find_element(By.CSS_SELECTOR, "nav button[data-tab=transfers]").click()
        WebDriverWait(driver, 30).until(lambda d: "Could not connect" in d.find_element(By.ID, "download-table").text)
        assert "Complete" in driver.find_element(By.ID, "download-table").text
        for tab in ("transfers", "nodes", "shares", "settings"):
            driver.find_element(By.CSS_SELECTOR, f"nav button[data-tab={tab}]").click()
            shown = driver.find_element(By.TAG_NAME, "body").text
            japanese = re.findall("[\u3040-\u30ff\u4e00-\u9fff]+", shown)
            assert not japanese, f"Japanese in the English page ({tab}): {japanese}"

        # A session that no longer holds the token shows the login again.
        driver.delete_all_cookies()
        driver.get(url)
        wait.until(lambda d: d.find_elements(By.ID, "token"))
        print("web page in headless Chromium: login page without errors, login, add node, fetch, "
              "search, download 100 %, byte-identical, a long result inside 1280 px, no console "
              "error, logout")
        return 0
    finally:
        if driver:
            try:
                driver.quit()
            except WebDriverException:
                pass
        for node in nodes:
            try:
                node.stdin.write("quit\n")
                node.stdin.flush()
                node.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                node.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
