#!/usr/bin/python3
"""The workbench page in headless Chromium, driven over WebDriver like a user.

Opens index.html from disk, opens a map block of a test file, reads the grid,
edits it with the mouse and the keyboard, checks the packed size against
velmor-rle's for the same grid, saves the file and checks that velmor-rle reads
the edited grid back from it, is refused a block that does not fit, opens a
data block, opens a project file and its file, picks a map block from the list,
edits it against the project's room and compares the saved file with
velmor-rle build --output, and takes a screenshot of each view.

    /usr/bin/python3 tests/web/workbench_check.py build/web/workbench build/test/src/cli/velmor-rle OUT

OUT receives the screenshots, the downloads and the test files.
"""
import shutil
import random
import statistics
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

ROWS, COLUMNS = 28, 40
MAP_OFFSET = 0x200
DATA_OFFSET = 0x1000

workbench, tool, out = (Path(a).resolve() for a in sys.argv[1:4])
shutil.rmtree(out, ignore_errors=True)
downloads = out / "downloads"
downloads.mkdir(parents=True)
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def velmor_rle(*args, data=None):
    """Runs velmor-rle; with data, on a file holding it, and returns what it writes."""
    if data is None:
        return subprocess.run([str(tool), *args], check=True, capture_output=True).stdout
    source = out / "tool-in.bin"
    target = out / "tool-out.bin"
    source.write_bytes(data)
    target.unlink(missing_ok=True)
    subprocess.run([str(tool), *args, str(source), str(target)], check=True, capture_output=True)
    return target.read_bytes()


# ---- The test file: a map block and a data block among other bytes ----------

def words_to_bytes(words):
    return b"".join(w.to_bytes(2, "big") for w in words)


# A tile map: a border, floors of four tiles in stripes, and scattered objects.
grid = []
for r in range(ROWS):
    for c in range(COLUMNS):
        if r in (0, ROWS - 1) or c in (0, COLUMNS - 1):
            grid.append(0x0101)
        elif (r * 7 + c * 3) % 11 == 0:
            grid.append(0x0200 + (r + c) % 16)
        else:
            grid.append(0x0020 + (c // 5) % 4)
map_packed = velmor_rle("compress", "--map", data=words_to_bytes(grid))
data_block = bytes((i * 37) & 0xFF if i % 64 < 24 else 0x41 + (i // 64) % 26 for i in range(700))
data_packed = velmor_rle("compress", data=data_block)
test_file = bytearray(b"\x5a" * 0x1400)
test_file[:16] = b"VELMOR TEST FILE"
test_file[MAP_OFFSET:MAP_OFFSET + len(map_packed)] = map_packed
test_file[DATA_OFFSET:DATA_OFFSET + len(data_packed)] = data_packed
game = out / "game.dat"
game.write_bytes(bytes(test_file))


def packed_map_size(words):
    return len(velmor_rle("compress", "--map", data=words_to_bytes(words)))


# ---- The browser ------------------------------------------------------------

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--window-size=1760,1000", "--lang=en-US"):
    options.add_argument(flag)
profile = tempfile.mkdtemp(prefix="velmor-chromium-")
options.add_argument("--user-data-dir=" + profile)
options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                          "download.prompt_for_download": False})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
wait = WebDriverWait(driver, 10)


def control(name):
    """The control whose accessible name is name."""
    for element in driver.find_elements(By.CSS_SELECTOR, "input, select, button, [role=grid], [role=status]"):
        if element.accessible_name == name:
            return element
    raise AssertionError(f'no control named "{name}"')


def message():
    return driver.find_element(By.ID, "messages").text


def set_entry(name, text):
    """Types text over what the entry holds, as a user does: select all, type."""
    entry = control(name)
    entry.send_keys(Keys.CONTROL, "a")
    entry.send_keys(text or Keys.BACKSPACE)


def open_block(kind, offset, size):
    Select(control("Kind")).select_by_value(kind)
    set_entry("Offset", offset)
    set_entry("Size", size)
    before = serial()
    control("Open").click()
    wait.until(lambda _: serial() != before)


def serial():
    return driver.find_element(By.ID, "messages").get_attribute("data-serial")


def map_words():
    """The grid as the page shows it: (row index, column index, text) of every gridcell."""
    return driver.execute_script("""
        return [...document.querySelectorAll('[role=grid][aria-label=Map] [role=row]')].flatMap(row =>
            [...row.querySelectorAll('[role=gridcell]')].map(cell =>
                [+row.getAttribute('aria-rowindex'), +cell.getAttribute('aria-colindex'), cell.textContent]));""")


def shown_grid():
    cells = map_words()
    check(len(cells) == ROWS * COLUMNS, f"the map shows {len(cells)} cells")
    words = [None] * (ROWS * COLUMNS)
    for row, column, text in cells:
        words[(row - 1) * COLUMNS + column - 1] = int(text, 16) if len(text) == 4 else None
    return words


def same_grid(words, expected, what):
    differ = [(i // COLUMNS, i % COLUMNS, f"{w:04X}" if w is not None else None, f"{e:04X}")
              for i, (w, e) in enumerate(zip(words, expected)) if w != e]
    check(not differ, what + (f": (row, column, shown, expected) {differ[:8]}" if differ else ""))


def cell(row, column):
    return driver.find_element(
        By.CSS_SELECTOR, f'[aria-label=Map] [aria-rowindex="{row + 1}"] [aria-colindex="{column + 1}"]')


def fit():
    status = control("Packed size")
    return int(status.get_attribute("data-packed")), int(status.get_attribute("data-room")), status.text


def keys(*sequence):
    ActionChains(driver).send_keys(*sequence).perform()


def shifted(*sequence):
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(*sequence).key_up(Keys.SHIFT).perform()


def ctrl(key):
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(key).key_up(Keys.CONTROL).perform()


def cursor_index():
    return int(driver.find_element(By.ID, "map").get_attribute("aria-activedescendant")[1:])


def visible(element):
    """Whether element lies in the window and nothing covers its middle."""
    return driver.execute_script("""
        const box = arguments[0].getBoundingClientRect();
        if (box.top < 0 || box.bottom > innerHeight) return false;
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return hit === arguments[0] || arguments[0].contains(hit);""", element)


def wait_download(name, before):
    path = downloads / name
    try:
        wait.until(lambda _: path.exists() and path.stat().st_mtime_ns != before and
                   not (downloads / (name + ".crdownload")).exists())
    except TimeoutException:
        return None
    time.sleep(0.2)
    return path.read_bytes()


def mtime(name):
    path = downloads / name
    return path.stat().st_mtime_ns if path.exists() else None


repack_ms = {"map": [], "data": []}


def note_repack(kind="map"):
    repack_ms[kind].append(driver.execute_script("return window.workbench.lastRepackMs"))


try:
    driver.get((workbench / "index.html").as_uri())
    wait.until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    # Saves go to the browser's download folder: the save dialog of the File
    # System Access API cannot be answered headless.
    driver.execute_script("window.showSaveFilePicker = undefined;")

    names = ["File", "Kind", "Offset", "Size", "Open", "Save file", "Save block", "Save patch", "Packed size"]
    for name in names:
        control(name)
    check(True, "every control has its accessible name")

    control("File").send_keys(str(game))

    # Bad input first: the window's messages, and nothing opens.
    for kind, offset, size, expected in [
            ("map", "zz", "$8C0", "'zz' is not a valid integer value."),
            ("map", "zz", "yy", "'zz' is not a valid integer value."),
            ("map", "$200", "100", "Размер карты должен быть не меньше 2240 байт."),
            ("map", str(len(test_file) + 1), "$8C0", "Range check error."),
            ("map", "-1", "$8C0", "Range check error."),
            ("map", f"${len(test_file) - 40:X}", "$8C0", "Ошибка! Попытка записи вне границы массива."),
            ("data", f"${len(test_file) - 4:X}", "100", "Ошибка! Попытка записи вне границы массива.")]:
        open_block(kind, offset, size)
        check(message() == expected, f"{kind} {offset} {size}: {message()!r}")
    check(driver.find_element(By.ID, "map-view").get_attribute("hidden") is not None, "no block opened by bad input")
    check(not driver.find_element(By.ID, "project").is_displayed(), "no Blocks table before a project is loaded")

    # The map block.
    open_block("map", "$200", "$8C0")
    wait.until(lambda d: "opened" in message())
    check("Размер архива - %d байт" % len(map_packed) in message(), "the window's report: " + message().splitlines()[1])
    rows = driver.find_elements(By.CSS_SELECTOR, "[role=grid][aria-label=Map] > [role=row]")
    check(len(rows) == ROWS and all(len(r.find_elements(By.CSS_SELECTOR, "[role=gridcell]")) == COLUMNS for r in rows),
          "28 rows of 40 gridcells")
    check(shown_grid() == grid, "the grid shows the file's words")
    packed, room, text = fit()
    check(packed == room == len(map_packed) and str(room) in text, f"fit: {text}")
    ActionChains(driver).move_to_element(cell(5, 9)).perform()
    pointer = driver.find_element(By.ID, "pointer").text
    check(pointer.startswith("Row 5, column 9") and f"${grid[5 * COLUMNS + 9]:04X}" in pointer, "pointer: " + pointer)
    driver.save_screenshot(str(out / "map.png"))

    # On a laptop's screen, with the page scrolled to its top, a click puts
    # the cursor on the cell clicked, and the page does not move under it.
    driver.set_window_size(1366, 768)
    for size in ((1366, 768), (1920, 1080)):
        driver.set_window_size(*size)
        driver.execute_script("window.scrollTo(0, 0)")
        driver.find_element(By.ID, "zoom-fit").click()
        time.sleep(0.2)
        inner = driver.execute_script("return [innerWidth, innerHeight]")
        corner = cell(ROWS - 1, COLUMNS - 1).rect
        check(corner["x"] + corner["width"] <= inner[0] and visible(driver.find_element(By.ID, "fit")),
              f"at {size[0]}x{size[1]} the map fits the width and the fit bar is in view")
        driver.save_screenshot(str(out / f"map-{size[0]}x{size[1]}.png"))
    driver.set_window_size(1366, 768)
    driver.execute_script("window.scrollTo(0, 0)")
    scrolled = driver.execute_script("return scrollY")
    target = cell(5, 5)
    ActionChains(driver).move_to_element(target).click().perform()
    check(cursor_index() == 5 * COLUMNS + 5, f"a click at 1366x768 puts the cursor on (5, 5): {cursor_index()}")
    check(driver.execute_script("return scrollY") == scrolled or visible(target), "the click does not scroll the cell away")
    keys(Keys.ARROW_RIGHT)
    check(driver.find_element(By.ID, "pointer").text.startswith("Row 5, column 6"),
          "the status line follows the keyboard's cursor: " + driver.find_element(By.ID, "pointer").text)
    check("bits" in (cell(5, 6).get_attribute("aria-label") or ""),
          "the cursor's cell names its cost for a screen reader: " + str(cell(5, 6).get_attribute("aria-label")))
    # Deep in the grid, the messages and the fit stay in view; the status
    # line covers no cell.
    driver.execute_script("window.scrollTo(0, document.body.scrollHeight)")
    last = cell(ROWS - 1, 20)
    check(visible(last), "the last row is not covered by the status line")
    last.click()
    keys("8000", Keys.ENTER)
    check(message() == "Range check error." and visible(driver.find_element(By.ID, "messages")) and
          visible(driver.find_element(By.ID, "fit")), "the messages and the fit are in view with the grid scrolled")
    keys(Keys.ESCAPE)
    driver.set_window_size(1760, 1000)
    driver.execute_script("window.scrollTo(0, 0)")
    control("Open").click()
    wait.until(lambda _: "opened" in message())
    width = cell(0, 0).size["width"]
    driver.execute_script("const z = document.getElementById('zoom'); z.value = 150;"
                          "z.dispatchEvent(new Event('input'));")
    check(cell(0, 0).size["width"] > width * 1.4, "Zoom widens the cells")
    driver.save_screenshot(str(out / "map-zoomed.png"))
    driver.execute_script("const z = document.getElementById('zoom'); z.value = 100;"
                          "z.dispatchEvent(new Event('input'));")

    expected = list(grid)

    # Clear the objects off a rectangle: click, Shift+click, a Value, Fill.
    cell(2, 2).click()
    ActionChains(driver).key_down(Keys.SHIFT).click(cell(12, 30)).key_up(Keys.SHIFT).perform()
    set_entry("Value", "20")
    control("Fill").click()
    for r in range(2, 13):
        for c in range(2, 31):
            expected[r * COLUMNS + c] = 0x0020
    note_repack()
    same_grid(shown_grid(), expected, "Fill clears the rectangle")
    check(fit()[0] < fit()[1], "the block is now shorter than its room: " + fit()[2])

    # Type a value into a cell: click, digits, Enter.
    cell(3, 4).click()
    keys("1234", Keys.ENTER)
    expected[3 * COLUMNS + 4] = 0x1234
    note_repack()
    # The cursor moved on to the next cell; arrows move it; Enter edits.
    keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ENTER)
    keys(Keys.BACKSPACE * 4, "7ff", Keys.ENTER)
    expected[5 * COLUMNS + 5] = 0x07FF
    note_repack()
    # A word the stream cannot keep (bit 15) is refused.
    cell(6, 6).click()
    keys("8000", Keys.ENTER)
    check(message() == "Range check error.", "a word above $7FFF: " + message())
    keys(Keys.ESCAPE)

    # A value typed and left by clicking another cell lands in its cell.
    cell(6, 7).click()
    keys("0abc")
    cell(8, 8).click()
    expected[6 * COLUMNS + 7] = 0x0ABC
    same_grid(shown_grid(), expected, "a typed value stays when another cell is clicked")

    # Paint: the Value over the cells the pointer drags across.
    driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=paint]").click()
    set_entry("Value", "0333")
    ActionChains(driver).click_and_hold(cell(10, 10)).move_to_element(cell(10, 11)).move_to_element(
        cell(11, 11)).release().perform()
    for r, c in ((10, 10), (10, 11), (11, 11)):
        expected[r * COLUMNS + c] = 0x0333
    note_repack()
    driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=select]").click()

    # Fill a rectangle from the keyboard: Shift+arrows, a value, Ctrl+Enter.
    cell(15, 20).click()
    shifted(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN)
    keys("0444")
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    for r in (15, 16):
        for c in (20, 21, 22):
            expected[r * COLUMNS + c] = 0x0444
    note_repack()

    # Copy that rectangle and paste it elsewhere.
    cell(15, 20).click()
    shifted(Keys.ARROW_RIGHT, Keys.ARROW_DOWN)
    ctrl("c")
    cell(20, 30).click()
    ctrl("v")
    time.sleep(0.2)
    for r in (20, 21):
        for c in (30, 31):
            expected[r * COLUMNS + c] = expected[(r - 5) * COLUMNS + c - 10]
    note_repack()
    # The Copy button and Ctrl+V share one clipboard.
    cell(15, 20).click()
    shifted(Keys.ARROW_RIGHT)
    control("Copy").click()
    cell(22, 2).click()
    ctrl("v")
    time.sleep(0.2)
    for c in (2, 3):
        expected[22 * COLUMNS + c] = 0x0444
    same_grid(shown_grid(), expected, "Ctrl+V pastes what the Copy button copied")
    ctrl("z")
    for c in (2, 3):
        expected[22 * COLUMNS + c] = grid[22 * COLUMNS + c]
    same_grid(shown_grid(), expected, "typed, painted, filled and pasted cells")

    # Undo and redo.
    ctrl("z")
    before_paste = list(expected)
    for r in (20, 21):
        for c in (30, 31):
            before_paste[r * COLUMNS + c] = grid[r * COLUMNS + c]
    check(shown_grid() == before_paste, "Ctrl+Z takes the paste back")
    ctrl("y")
    check(shown_grid() == expected, "Ctrl+Y puts it back")

    packed, room, text = fit()
    check(packed == packed_map_size(expected), f"packed size {packed} is velmor-rle's for the edited grid")
    driver.find_element(By.ID, "show-cost").click()
    driver.find_element(By.ID, "show-cost").click()
    driver.save_screenshot(str(out / "map-edited.png"))

    # Save the file, if it fits, and read it back with velmor-rle.
    if packed <= room:
        before = mtime("game.dat")
        control("Save file").click()
        saved = wait_download("game.dat", before)
        check(saved is not None, "Save file downloads game.dat")
        if saved:
            back = velmor_rle("decompress", "--map", "--offset", f"${MAP_OFFSET:X}", data=saved)
            check(back == words_to_bytes(expected), "velmor-rle reads the edited grid back from the saved file")
            check(saved[:MAP_OFFSET] == bytes(test_file[:MAP_OFFSET]) and
                  saved[MAP_OFFSET + room:] == bytes(test_file[MAP_OFFSET + room:]),
                  "every byte outside the block is as it was")
    else:
        check(False, f"the edits should fit: {text}")

    # Save the unpacked block.
    before = mtime(f"game-{MAP_OFFSET:06X}.bin")
    control("Save block").click()
    block = wait_download(f"game-{MAP_OFFSET:06X}.bin", before)
    check(block == words_to_bytes(expected), "Save block gives the edited grid")

    # A row of words that all differ makes the block too long: refused, with
    # the overshoot that velmor-rle's packing gives.
    cell(24, 1).click()
    for c in range(1, 39):
        keys(f"{0x1000 + c * 3:X}", Keys.TAB)
        expected[24 * COLUMNS + c] = 0x1000 + c * 3
    note_repack()
    over = packed_map_size(expected) - room
    packed, room, text = fit()
    check(over > 0 and f"{over} bytes over" in text, f"fit says the overshoot: {text}")
    before = mtime("game (1).dat")
    control("Save file").click()
    check(f"is {over} bytes longer than its room ({room} bytes)" in message(), "misfit refused: " + message())
    time.sleep(0.5)
    check(mtime("game (1).dat") == before and len(list(downloads.glob("game*.dat"))) == 1, "nothing saved")
    driver.save_screenshot(str(out / "map-refused.png"))
    # A larger Room (the bytes after the block known to be free) lets it fit.
    set_entry("Room", str(room + over))
    control("Packed size").click()
    check(fit()[1] == room + over and "0 bytes left" in fit()[2], "a larger Room: " + fit()[2])
    set_entry("Room", str(len(test_file)))
    control("Packed size").click()
    check("reaches past the end of the file" in message() and fit()[1] == room + over,
          "a Room past the file: " + message())
    for text in ("", " "):
        set_entry("Room", text)
        control("Packed size").click()
        check("a number from 0 to" in message() and fit()[1] == room + over, f"Room {text!r}: {message()}")
    for text in ("$400 ", " $400"):
        set_entry("Room", text)
        control("Packed size").click()
        check(fit()[1] == 0x400, f"Room {text!r}: {fit()[2]}")
    set_entry("Room", str(room))
    control("Packed size").click()

    # A failed open keeps the edited block.
    open_block("map", "zz", "$8C0")
    check(shown_grid() == expected, "a failed open leaves the edits in place")

    # Save patch: the patch from the file as opened to the file with the
    # block, when it fits; take the row back first.
    for _ in range(38):
        ctrl("z")
    for c in range(1, 39):
        expected[24 * COLUMNS + c] = grid[24 * COLUMNS + c]
    check(shown_grid() == expected, "Ctrl+Z takes the row back, one cell at a time")
    before = mtime("game.bps")
    control("Save patch").click()
    patch = wait_download("game.bps", before)
    check(patch is not None and patch[:4] == b"BPS1", "Save patch downloads a BPS patch")
    if patch:
        # The grid is as it was saved, so the patch's target is the saved file.
        check(int.from_bytes(patch[-12:-8], "little") == zlib.crc32(bytes(test_file)), "its source CRC-32")
        check(int.from_bytes(patch[-8:-4], "little") == zlib.crc32(saved), "its target CRC-32: the saved file")
        applied = out / "patched.dat"
        subprocess.run(["/usr/bin/python3", str(Path(__file__).resolve().parent.parent / "tools/apply_patch.py"),
                        str(downloads / "game.bps"), str(game), str(applied)], check=True)
        check(applied.read_bytes() == saved, "the patch applied to the file as opened gives the saved file")

    # A file dropped on the page is opened with the entries as they stand.
    set_entry("Offset", "$200")
    driver.execute_script("""
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(arguments[0])], 'dropped.dat'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
        list(test_file))
    wait.until(lambda _: message().startswith("dropped.dat: map block"))
    same_grid(shown_grid(), grid, "a dropped file opens with its own bytes")
    # The saved file, chosen and opened in the page, holds the edited grid.
    control("File").send_keys(str(downloads / "game.dat"))
    open_block("map", "$200", "$8C0")
    same_grid(shown_grid(), expected, "the saved file opens with the edited grid")

    # The data block: hex and text, a byte edited, the block saved.
    open_block("data", f"${DATA_OFFSET:X}", str(len(data_block)))
    wait.until(lambda d: "data block" in message())
    first_row = driver.execute_script("""
        return [...document.querySelectorAll('[aria-label=Data] [aria-rowindex="1"] [role=gridcell]')]
            .map(c => c.textContent);""")
    check(first_row == [f"{b:02X}" for b in data_block[:16]], "the data view's first row")
    packed, room, text = fit()
    check(packed == room == len(data_packed), "data fit: " + text)
    driver.find_element(By.CSS_SELECTOR, '[aria-label=Data] [aria-rowindex="2"] [aria-colindex="3"]').click()
    keys("7E", Keys.ENTER)
    edited = bytearray(data_block)
    edited[18] = 0x7E
    note_repack("data")
    packed, room, text = fit()
    check(packed == len(velmor_rle("compress", data=bytes(edited))), "data packed size is velmor-rle's: " + text)
    driver.save_screenshot(str(out / "data.png"))
    before = mtime(f"game-{DATA_OFFSET:06X}.bin")
    control("Save block").click()
    check(wait_download(f"game-{DATA_OFFSET:06X}.bin", before) == bytes(edited), "Save block gives the edited bytes")
    # Ctrl+A and Fill: every byte, the last row's too.
    driver.find_element(By.CSS_SELECTOR, '[aria-label=Data] [aria-rowindex="1"] [aria-colindex="1"]').click()
    ctrl("a")
    set_entry("Value", "11")
    control("Fill").click()
    filled = driver.execute_script("return [...window.workbench.block.bytes]")
    check(filled == [0x11] * len(data_block), "Ctrl+A and Fill set every byte of the block")
    ctrl("z")
    check(driver.execute_script("return [...window.workbench.block.bytes]") == list(edited), "Ctrl+Z takes the Fill back")

    # The time a map edit takes to repack and redraw, over a burst of edits.
    open_block("map", "$200", "$8C0")
    cell(1, 1).click()
    for i in range(40):
        keys(f"{0x300 + i:X}", Keys.ENTER)
        note_repack()
    print("map edits, ms:", " ".join("%.1f" % t for t in repack_ms["map"]))
    for kind, times in repack_ms.items():
        print("%s: repack and redraw per edit: median %.2f ms, 90th percentile %.2f ms, max %.2f ms over %d edits" %
              (kind, statistics.median(times), sorted(times)[int(len(times) * 0.9)], max(times), len(times)))
    print("page size: %d bytes" % (workbench / "index.html").stat().st_size)

    # ---- A project file: its blocks listed, one picked, edited and saved ----
    # The same blocks in world.dat, the map with 24 bytes more room than its
    # packed size, as world.toml says, and after them a map that another
    # packer packed (in the fewest bytes: this one's rule packs it longer).
    project = out / "project"
    project.mkdir()
    rnd = random.Random(2)
    scene = []
    for i in range(ROWS * COLUMNS):
        scene.append(rnd.choice([0x20, 0x20, 0x21, 0x101, rnd.randrange(0x7fff)]) if rnd.random() < 0.5
                     else (scene[-1] if scene else 0))
    scene_packed = velmor_rle("compress", "--map", "--best", data=words_to_bytes(scene))
    check(len(scene_packed) < packed_map_size(scene), "the packer of the scene packs it shorter than the page")
    world = bytes(test_file) + scene_packed
    (project / "world.dat").write_bytes(world)
    map_room = len(map_packed) + 24
    (project / "world.toml").write_text(
        'file = "world.dat"\n\n'
        f'[[block]]\nname = "text"\noffset = "${DATA_OFFSET:X}"\nsize = {len(data_block)}\n\n'
        f'[[block]]\nname = "level"\nkind = "map"\noffset = 0x{MAP_OFFSET:X}\nroom = {map_room}\n\n'
        f'[[block]]\nname = "scene"\nkind = "map"\noffset = 0x{len(test_file):X}\n')
    subprocess.run([str(tool), "extract", "world.toml"], cwd=project, check=True, capture_output=True)

    before = serial()
    control("File").send_keys(str(project / "world.toml"))
    wait.until(lambda _: serial() != before)
    check('"world.dat": choose that file' in message(), "a project asks for the file it names: " + message())
    blocks = driver.find_element(By.ID, "blocks")
    check(blocks.accessible_name == "Blocks" and blocks.aria_role == "table", "the list is a table named Blocks")

    def listed():
        return driver.execute_script("""
            return [...document.querySelectorAll('table[aria-label=Blocks] tbody tr')].map(r =>
                [...r.cells].map(c => c.textContent));""")

    before = serial()
    control("File").send_keys(str(project / "world.dat"))
    wait.until(lambda _: serial() != before)
    check(listed() == [
        ["text", "data", f"${DATA_OFFSET:06X}", str(len(data_block)), str(len(data_packed)), str(len(data_packed)), "ok"],
        ["level", "map", f"${MAP_OFFSET:06X}", str(2 * ROWS * COLUMNS), str(len(map_packed)), str(map_room), "ok"],
        ["scene", "map", f"${len(test_file):06X}", str(2 * ROWS * COLUMNS), str(len(scene_packed)),
         str(len(scene_packed)), "ok"]],
        f"the list of blocks: {listed()}")
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(str(out / "project.png"))

    def pick(name):
        before = serial()
        blocks.find_element(By.XPATH, f".//button[text()='{name}']").click()
        wait.until(lambda _: serial() != before)

    def beforeunload_asks():
        return driver.execute_script("""
            const event = new Event('beforeunload', { cancelable: true });
            window.dispatchEvent(event);
            return event.defaultPrevented;""")

    # The blocks of game.dat edited and not saved: opening a block of
    # another file asks first, and the page's closing does too.
    check(beforeunload_asks(), "closing the page with edits not saved asks first")
    blocks.find_element(By.XPATH, ".//button[text()='level']").click()
    wait.until(expected_conditions.alert_is_present())
    driver.switch_to.alert.dismiss()
    wait.until(lambda _: message().startswith("Nothing opened"))
    check(fit()[1] != map_room, "declined: the edited block stays open: " + message())
    blocks.find_element(By.XPATH, ".//button[text()='level']").click()
    wait.until(expected_conditions.alert_is_present())
    driver.switch_to.alert.accept()
    wait.until(lambda _: 'block "level"' in message())
    check('block "level" of world.toml' in message(), "picking a block opens it: " + message())
    check(not beforeunload_asks(), "nothing edited: closing asks nothing")
    # Saved with no edit, the file is what velmor-rle build --output gives:
    # every block as it was.
    before = mtime("world.dat")
    control("Save file").click()
    unedited = wait_download("world.dat", before)
    subprocess.run([str(tool), "build", "world.toml", "--output", "built.dat"], cwd=project, check=True,
                   capture_output=True)
    check(unedited == (project / "built.dat").read_bytes() == world, "a save with no edit is build --output's file")
    check(control("Offset").get_attribute("value") == f"${MAP_OFFSET:X}" and
          Select(control("Kind")).first_selected_option.get_attribute("value") == "map",
          "the entries show the picked block")
    expected = list(grid)
    same_grid(shown_grid(), expected, "the picked map block shows its grid")
    check(fit()[1] == map_room, f"its room is the project's: {fit()[2]}")
    # Two new words: longer than the block was, within the project's room.
    cell(14, 14).click()
    keys("0555", Keys.ENTER, "0556", Keys.ENTER)
    expected[14 * COLUMNS + 14] = 0x0555
    expected[14 * COLUMNS + 15] = 0x0556
    packed, room, text = fit()
    check(packed == packed_map_size(expected) and len(map_packed) < packed <= map_room == room,
          f"the fit against the project's room: {text}")
    driver.save_screenshot(str(out / "project-map.png"))

    # The room ends where the next block begins.
    limit = DATA_OFFSET - MAP_OFFSET
    set_entry("Room", str(limit + 1))
    control("Packed size").click()
    check(f'reaches into block "text"' in message() and fit()[1] == map_room, "a Room past the next block: " + message())
    set_entry("Room", str(limit))
    control("Packed size").click()
    check(fit()[1] == limit, "a Room up to the next block: " + fit()[2])
    set_entry("Room", str(map_room))
    control("Packed size").click()

    # Another block edited, then the map picked again: its edits and undo
    # are as they were left.
    pick("text")
    driver.find_element(By.CSS_SELECTOR, '[aria-label=Data] [aria-rowindex="1"] [aria-colindex="2"]').click()
    keys("7E", Keys.ENTER)
    text_edited = bytearray(data_block)
    text_edited[1] = 0x7E
    pick("level")
    same_grid(shown_grid(), expected, "the map's edits survive picking another block")
    ctrl("z")
    check(shown_grid()[14 * COLUMNS + 15] == grid[14 * COLUMNS + 15], "and its undo: Ctrl+Z takes the last word back")
    ctrl("y")
    check(beforeunload_asks(), "closing now asks first")

    # The untouched map that another packer packed keeps its bytes: it fits
    # as it is, and a file saved with it open has every other block's edits.
    pick("scene")
    same_grid(shown_grid(), scene, "the scene's grid")
    check(fit()[0] == fit()[1] == len(scene_packed), "an untouched block fits its room as it is: " + fit()[2])
    before = mtime("world.dat")
    control("Save file").click()
    saved = wait_download("world.dat", before)
    check(not beforeunload_asks(), "saved: closing asks nothing")
    (project / "blocks" / "level.bin").write_bytes(words_to_bytes(expected))
    (project / "blocks" / "text.bin").write_bytes(bytes(text_edited))
    subprocess.run([str(tool), "build", "world.toml", "--output", "built.dat"], cwd=project, check=True,
                   capture_output=True)
    check(saved == (project / "built.dat").read_bytes(), "the saved file is what velmor-rle build --output gives")

    # The data block of the project, then a table that is refused: its
    # message, and the list and the open block stay.
    blocks.find_element(By.XPATH, ".//button[text()='text']").click()
    wait.until(lambda _: 'block "text"' in message())
    check(fit()[1] == len(data_packed), "the data block, its room its packed size as first measured: " + fit()[2])
    (project / "bad.toml").write_text('file = "world.dat"\n[[block]]\nname = "level"\nkind = "tiles"\noffset = 0\n')
    before = serial()
    control("File").send_keys(str(project / "bad.toml"))
    wait.until(lambda _: serial() != before)
    check(message() == 'bad.toml:4:8: block "level": kind must be "data" or "map", not "tiles"',
          "a refused table: " + message())
    check(len(listed()) == 3 and fit()[1] == len(data_packed), "the list and the open block stay")

    # Both files dropped on the page at once: the table, then its file.
    before = serial()
    driver.execute_script("""
        const transfer = new DataTransfer();
        transfer.items.add(new File([arguments[0]], 'world.toml'));
        transfer.items.add(new File([new Uint8Array(arguments[1])], 'world.dat'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
        (project / "world.toml").read_text(), list(world))
    wait.until(lambda _: "Pick a block" in message())
    check(message().startswith(f"world.dat: {len(world):,} bytes, the file of world.toml.") and len(listed()) == 3,
          "a dropped project and its file list the blocks: " + message())
    check(fit()[1] == len(data_packed), "the open block stays until a block is picked")
    # ---- A map drawn with its tiles: the page's picture is velmor-rle render's ----
    pictures = out / "picture"
    pictures.mkdir()
    subprocess.run(["/usr/bin/python3", str(Path(__file__).resolve().parent / "tile_project.py"), str(tool),
                    str(pictures)], check=True)
    before = serial()
    driver.execute_script("""
        const transfer = new DataTransfer();
        transfer.items.add(new File([arguments[0]], 'level.toml'));
        transfer.items.add(new File([new Uint8Array(arguments[1])], 'level.dat'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
        (pictures / "level.toml").read_text(), list((pictures / "level.dat").read_bytes()))
    wait.until(lambda _: "ick a block" in message())
    pick("level")
    tiles_box = driver.find_element(By.ID, "show-tiles")
    check(tiles_box.is_enabled() and tiles_box.is_selected(), "a block with a view shows its tiles")
    driver.save_screenshot(str(out / "map-tiles.png"))

    def page_picture():
        before = mtime("level.png")
        control("Save picture").click()
        return wait_download("level.png", before)

    def pixels(png):
        path = out / "decode.png"
        path.write_bytes(png)
        return subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout

    def rendered():
        subprocess.run([str(tool), "render", "level.toml", "level", "--png", "render.png"], cwd=pictures, check=True,
                       capture_output=True)
        return (pictures / "render.png").read_bytes()

    shown = page_picture()
    check(shown is not None and len(pixels(shown)) == 320 * 224 * 3 and pixels(shown) == pixels(rendered()),
          "the page's picture is velmor-rle render's, pixel for pixel")
    # The picture in docs/projects.md is render's, twice the size.
    subprocess.run([str(tool), "render", "level.toml", "level", "--png", "doc.png", "--scale", "2"], cwd=pictures,
                   check=True, capture_output=True)
    documented = Path(__file__).resolve().parent.parent.parent / "docs/images/render-level.png"
    check(pixels((pictures / "doc.png").read_bytes()) == pixels(documented.read_bytes()),
          f"docs/images/render-level.png is render's picture (else copy {pictures / 'doc.png'} there)")
    # The map editor's tools: an eyedropper, flood fill, strokes without
    # gaps, Delete, Ctrl+Home and Ctrl+End, Ctrl+S.
    def word(row, column):
        return driver.execute_script(
            "const b = window.workbench.block.bytes; const i = 2 * arguments[0]; return (b[i] << 8) | b[i + 1];",
            row * COLUMNS + column)

    ActionChains(driver).key_down(Keys.ALT).click(cell(2, 7)).key_up(Keys.ALT).perform()
    check(int(control("Value").get_attribute("value"), 16) == word(2, 7), "Alt+click takes the cell's value")
    before_flood = [word(r, c) for r in range(ROWS) for c in range(COLUMNS)]
    driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=flood]").click()
    set_entry("Value", "0001")
    cell(0, 0).click()
    flooded = [word(r, c) for r in range(ROWS) for c in range(COLUMNS)]
    # The diagonal of cell (0, 0): its neighbours hold other words, so the
    # flood takes the cells joined to it through its own word only.
    joined = {i for i, w in enumerate(before_flood) if w == before_flood[0]}
    check(flooded[0] == 1 and all(w == before_flood[i] for i, w in enumerate(flooded) if i not in joined),
          "Flood fill sets the joined cells of the clicked cell's word and no other")
    ctrl("z")
    driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=paint]").click()
    set_entry("Value", "0003")
    ActionChains(driver).click_and_hold(cell(20, 0)).move_to_element(cell(20, 30)).release().perform()
    check(all(word(20, c) == 3 for c in range(31)), "a fast stroke leaves no gap")
    driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=select]").click()
    cell(21, 0).click()
    shifted(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    keys(Keys.DELETE)
    check([word(21, c) for c in range(3)] == [0, 0, 0], "Delete clears the selection")
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.END).key_up(Keys.CONTROL).perform()
    at_end = cursor_index()
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(Keys.HOME).key_up(Keys.CONTROL).perform()
    check((at_end, cursor_index()) == (ROWS * COLUMNS - 1, 0), "Ctrl+End and Ctrl+Home go to the last and first cell")

    # An edit redraws the picture: the same as render draws from the saved block.
    cell(3, 3).click()
    keys("4005", Keys.ENTER)
    cell(3, 3).click()
    driver.save_screenshot(str(out / "map-tiles-edited.png"))
    edited_picture = page_picture()
    before = mtime("level.dat")
    ctrl("s")
    saved_level = wait_download("level.dat", before)
    check(saved_level is not None, "Ctrl+S saves the file")
    (pictures / "level.dat").write_bytes(saved_level)
    check(edited_picture is not None and pixels(edited_picture) == pixels(rendered()) and
          pixels(edited_picture) != pixels(shown), "an edit redraws the tiles as render draws the saved file")
    tiles_ms = []
    for i in range(30):
        cell(5, 5 + i).click()
        keys(f"{i % 16:X}", Keys.ENTER)
        tiles_ms.append(driver.execute_script("return window.workbench.lastRepackMs"))
    print("map with tiles: repack and redraw per edit: median %.2f ms, max %.2f ms over %d edits" %
          (statistics.median(tiles_ms), max(tiles_ms), len(tiles_ms)))
    before = mtime("level.dat")
    control("Save file").click()
    (pictures / "level.dat").write_bytes(wait_download("level.dat", before))

    # The file at a glance: a mark for each block; Go to opens the block
    # that holds an offset.
    marks = driver.find_elements(By.CSS_SELECTOR, "#strip button")
    check(len(marks) == 3 and marks[2].get_attribute("aria-current") == "true",
          "the strip shows the three blocks, the open one marked")
    before = serial()
    set_entry("Go to", "$101")
    keys(Keys.ENTER)
    wait.until(lambda _: serial() != before)
    check('block "font"' in message(), "Go to opens the block that holds the offset: " + message())
    set_entry("Go to", "$40")
    keys(Keys.ENTER)
    check(control("Offset").get_attribute("value") == "$40", "Go to puts an offset outside the blocks in Offset")
    driver.save_screenshot(str(out / "project-strip.png"))

    # ---- Free space, Find, a data block as tiles, PNG sources, the tile picker
    # (a section of its own, to move with the rest of this check)
    free = driver.execute_script("""
        return [...document.querySelectorAll('#strip .free')].map(m =>
            [m.getAttribute('aria-label'), m.style.left, m.style.width]);""")
    size = len((pictures / "level.dat").read_bytes())
    check(len(free) == 1 and free[0][0] == "free space, $0000C0, 64 bytes, filled with $FF" and
          abs(float(free[0][1].rstrip("%")) - 100 * 0xC0 / size) < 0.01,
          f"the strip shows the table's free space where it lies: {free}")
    blocks_of = {name: (kind, offset, size) for name, kind, offset, size in driver.execute_script(
        "return window.workbench.project.table.blocks.map(b => [b.name, b.kind, b.offset, b.size])")}

    def found():
        return driver.execute_script("""
            return [...document.querySelectorAll('table[aria-label=Matches] tbody tr')].map(r =>
                [...r.cells].map(c => c.textContent));""")

    def find(kind, dump, partial=False):
        Select(control("Kind")).select_by_value(kind)
        if control("Part").is_selected() != partial:
            control("Part").click()
        before = serial()
        control("Find: a dump file").send_keys(str(dump))
        wait.until(lambda _: serial() != before)
        return found()

    level_kind, level_offset, _ = blocks_of["level"]
    subprocess.run([str(tool), "decompress", "--map", "--offset", str(level_offset), "level.dat", "level-dump.bin"],
                   cwd=pictures, check=True, capture_output=True)
    matches = find("map", pictures / "level-dump.bin")
    check(len(matches) == 1 and matches[0][0] == f"${level_offset:06X}" and matches[0][3] == "2240 of 2240",
          f"Find lists the map's one match: {matches}")
    before = serial()
    driver.find_element(By.CSS_SELECTOR, "table[aria-label=Matches] tbody button").click()
    wait.until(lambda _: serial() != before)
    check('block "level"' in message(), "a match at a block of the project opens that block: " + message())
    _, font_offset, font_size = blocks_of["font"]
    subprocess.run([str(tool), "decompress", "--offset", str(font_offset), "--size", str(font_size), "level.dat",
                    "font-dump.bin"], cwd=pictures, check=True, capture_output=True)
    (pictures / "font-more.bin").write_bytes((pictures / "font-dump.bin").read_bytes() + bytes(range(1, 51)))
    check(find("data", pictures / "font-more.bin") == [] and "No data block" in message(),
          "a longer dump is not found whole: " + message())
    matches = find("data", pictures / "font-more.bin", partial=True)
    check(matches and matches[0][0] == f"${font_offset:06X}" and matches[0][3] == f"{font_size} of {font_size + 50}",
          f"with Part, the longer dump finds the font, longest first: {matches[:3]}")
    control("Part").click()

    # A data block drawn as its tiles (the font, with no view: grey, 16 a
    # row), as render draws it.
    pick("font")
    tiles_box = driver.find_element(By.ID, "show-tiles")
    if not tiles_box.is_selected():
        tiles_box.click()
    check(driver.find_element(By.ID, "data-tiles").is_displayed(), "a data block shows its tiles")
    driver.save_screenshot(str(out / "data-tiles.png"))
    before = mtime("font.png")
    control("Save picture").click()
    font_picture = wait_download("font.png", before)
    subprocess.run([str(tool), "render", "level.toml", "font", "--png", "font-render.png"], cwd=pictures, check=True,
                   capture_output=True)
    check(font_picture is not None and pixels(font_picture) == pixels((pictures / "font-render.png").read_bytes()),
          "the page's picture of a data block is render's, pixel for pixel")

    # A map drawn with the tiles of an indexed PNG file and the colours of a
    # true-colour one, both decoded by the browser: render's picture, which
    # libpng decoded.
    before = serial()
    driver.execute_script("""
        const transfer = new DataTransfer();
        for (const [name, bytes] of arguments[0]) transfer.items.add(new File([new Uint8Array(bytes)], name));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));""",
        [[name, list((pictures / path).read_bytes())] for name, path in
         (("png.toml", "png.toml"), ("font.png", "gfx/font.png"), ("level.dat", "level.dat"),
          ("colours.png", "colours.png"))])
    wait.until(lambda _: "ick a block" in message())
    pick("stage")
    check(driver.find_element(By.ID, "map-tiles").is_displayed(), "a map with PNG tiles shows them: " + message())
    before = mtime("stage.png")
    control("Save picture").click()
    stage_picture = wait_download("stage.png", before)
    subprocess.run([str(tool), "render", "png.toml", "stage", "--png", "stage-render.png"], cwd=pictures,
                   check=True, capture_output=True)
    check(stage_picture is not None and
          pixels(stage_picture) == pixels((pictures / "stage-render.png").read_bytes()),
          "tiles and colours from PNG files: the page's picture is render's, pixel for pixel")

    # The tile picker: a click on a tile of the set makes it the Value's
    # tile (the palette kept) and paints with it; the set shows the Value's
    # palette, as the map draws the tile.
    picker = driver.find_element(By.ID, "tile-set")
    check(picker.is_displayed(), "the tile set shows beside the map")
    set_entry("Value", "1C00")
    size = picker.size
    ActionChains(driver).move_to_element_with_offset(
        picker, 5 * 16 + 8 - size["width"] // 2, 8 - size["height"] // 2).click().perform()
    check(control("Value").get_attribute("value") == "1C05" and
          driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=paint]").is_selected(),
          "a click on tile 5 gives Value 1C05 (palette 7 kept) and Paint: " + control("Value").get_attribute("value"))
    driver.save_screenshot(str(out / "tile-picker.png"))
    cell(0, 0).click()
    check(word(0, 0) == 0x1C05, f"Paint paints the picked tile: {word(0, 0):04X}")
    same = driver.execute_script("""
        const part = (id, x) => [...document.getElementById(id).getContext('2d').getImageData(x, 0, 8, 8).data];
        return JSON.stringify(part('map-tiles', 0)) === JSON.stringify(part('tile-set', 40));""")
    check(same, "the picker draws tile 5 with the Value's palette, as the map draws it")
    driver.find_element(By.CSS_SELECTOR, "input[name=tool][value=select]").click()

    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    check(not errors, f"no errors in the browser console {errors}")
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)

if failures:
    print(f"{len(failures)} checks failed", file=sys.stderr)
    sys.exit(1)
print("screenshots in", out)
