#!/usr/bin/python3
# SPDX-FileCopyrightText: 2001-2026 Orvelo
# SPDX-License-Identifier: GPL-3.0-or-later
"""The dashboard in headless Chromium (chromium-driver, python3-selenium) against vrx-logger
with two simulated meters: both tiles show their readings, a No Sensor spell shows on its own
tile, the page comes back by itself after the logger restarts, and screenshots at 390 x 844
and 1920 x 1080, light and dark, are left in the artifacts folder.

    dashboard_browser.py LOGGER SIM ARTIFACTS
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

logger_path, sim_path, artifacts = sys.argv[1:4]
os.makedirs(artifacts, exist_ok=True)
work = tempfile.mkdtemp(prefix="vrx-web-")
children = []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(cond, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return
        time.sleep(0.05)
    raise AssertionError("not within %s s: %s" % (seconds, what))


def start_sim(name, fwd, rfl):
    path_file = os.path.join(work, name + ".path")
    control = os.path.join(work, name + ".ctl")
    p = subprocess.Popen([sim_path, "--fwd", str(fwd), "--rfl", str(rfl), "--path-file", path_file,
                          "--control", control], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(p)
    wait_for(lambda: os.path.exists(path_file) and open(path_file).read().strip(), 10, name + " started")
    return open(path_file).read().strip(), control


def start_logger(meters, port):
    err = open(os.path.join(work, "logger.err"), "a")
    p = subprocess.Popen([logger_path, "--http", str(port)] + sum((["--meter", m] for m in meters), []),
                         stdout=subprocess.DEVNULL, stderr=err, env=dict(os.environ, LC_ALL="C", TZ="UTC"))
    children.append(p)
    return p


def browser(width, height, scheme="light"):
    o = Options()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
              "--window-size=%d,%d" % (width, height), "--disable-dev-shm-usage"):
        o.add_argument(a)
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.execute_cdp_cmd("Emulation.setEmulatedMedia",
                      {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
    # Headless Chromium reports the window's outer size; the page is to have the screen's.
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    return d


def tile_text(d, meter, part):
    found = d.find_elements(By.CSS_SELECTOR, 'section[data-meter="%s"] %s' % (meter, part))
    return found[0].text if found else ""


def main():
    a_path, _ = start_sim("a", 25, 1)
    b_path, b_control = start_sim("b", 50, 2.5)
    port = free_port()
    meters = ["a=" + a_path, "b=" + b_path]
    logger = start_logger(meters, port)
    url = "http://127.0.0.1:%d/" % port
    d = browser(1920, 1080)
    try:
        wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 20, "the logger listens")
        d.get(url)
        wait_for(lambda: tile_text(d, "a", ".fwd .num") == "25.00" and tile_text(d, "b", ".fwd .num") == "50.00",
                 20, "both tiles show their forward power")
        assert tile_text(d, "b", ".rfl .num") == "2.500", tile_text(d, "b", ".rfl .num")
        assert tile_text(d, "a", ".state") == "Linked"

        # A No Sensor spell on meter b: on b's tile, not on a's, within 2 s.
        with open(b_control, "w") as c:
            c.write("nosensor on\n")
        wait_for(lambda: tile_text(d, "b", ".state") == "No Sensor", 2, "No Sensor on b's tile")
        assert tile_text(d, "a", ".state") == "Linked"
        d.save_screenshot(os.path.join(artifacts, "dashboard-no-sensor-1920x1080.png"))
        with open(b_control, "w") as c:
            c.write("nosensor off\n")
        wait_for(lambda: tile_text(d, "b", ".state") == "Linked", 20, "b linked again")

        # The logger restarts: the page says it lost the server, then comes back by itself.
        logger.send_signal(signal.SIGTERM)
        logger.wait(20)
        wait_for(lambda: "Reconnecting" in d.find_element(By.ID, "link").text, 20, "the page notices the loss")
        logger = start_logger(meters, port)
        wait_for(lambda: d.find_element(By.ID, "link").text == "Live", 30, "the page reconnects")
        wait_for(lambda: tile_text(d, "a", ".fwd .num") == "25.00" and tile_text(d, "b", ".state") == "Linked",
                 30, "readings again after the restart")
    finally:
        d.quit()

    # Screenshots once the charts hold a few seconds of history.
    time.sleep(3)
    for scheme in ("light", "dark"):
        for w, h in ((390, 844), (1920, 1080)):
            s = browser(w, h, scheme)
            try:
                s.get(url)
                wait_for(lambda: tile_text(s, "b", ".fwd .num") == "50.00", 20, "tiles")
                wait_for(lambda: len(s.find_elements(By.CSS_SELECTOR, "canvas")) >= 2, 10, "charts")
                time.sleep(0.5)
                s.save_screenshot(os.path.join(artifacts, "dashboard-%dx%d-%s.png" % (w, h, scheme)))
            finally:
                s.quit()
    s = browser(1920, 1080, "dark")
    try:
        s.get(url + "meter/a")
        wait_for(lambda: tile_text(s, "a", ".fwd .num") == "25.00", 20, "the one-meter view")
        assert not s.find_elements(By.CSS_SELECTOR, 'section[data-meter="b"]')
        size = s.execute_script(
            "return parseFloat(getComputedStyle(document.querySelector('.fwd .num')).fontSize)")
        # Legible at 3 m on a 24-inch 1080p screen (0.28 mm a pixel): digits of 2 cm at least.
        assert size >= 100, size
        time.sleep(0.5)
        s.save_screenshot(os.path.join(artifacts, "meter-a-1920x1080-dark.png"))
    finally:
        s.quit()
    print("dashboard: all checks passed; screenshots in", artifacts)


try:
    main()
finally:
    for p in children:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in children:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
