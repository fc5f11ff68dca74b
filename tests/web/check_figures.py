#!/usr/bin/env python3
"""One check over what drive.mjs saw (figures.json); exit 0 when it holds.

    check_figures.py FIGURES_JSON CHECK

Prints what it looked at, and on a failure what was wrong.
"""
import json
import os
import sys

# Whether the program reads greetings (--greeting); before it did, what
# only its reading can show is not asked for.
READS_GREETINGS = os.environ.get('ZED_READS_GREETINGS', '1') == '1'


def pause(f):
    p = f['pause']
    yield p['paused_audio'] == 'suspended', 'the audio context is suspended while paused'
    yield p['paused_note'], 'the page says it is paused'
    yield p['clock_moved_while_paused_ms'] == 0, 'the retrace clock stands while paused'
    yield not p['picture_changed_while_paused'], 'the picture stands while paused'
    yield p['canvas_is_the_frame_while_paused'], 'the canvas, drawn in bands of changed rows, is the whole frame'
    yield p['resumed_audio'] == 'running' and not p['resumed_note'], 'Space resumes the sound'
    yield 0 < p['clock_moved_after_resume_ms'] < 1000, 'the clock goes on from where it stood'


def mute(f):
    r = f['realtime']
    yield r['output_rms'] > 0.01, 'the song is heard'
    yield r['muted_rms'] < 0.0005, 'M silences it'


def bad_links(f):
    for name, seen in f['receiving']['bad_links'].items():
        if not READS_GREETINGS and 'core' in name:
            continue
        yield seen['title'] == 'zedoriay: cannot play', f'{name}: the page says it cannot play'
        yield seen['says_why'], f'{name}: the reason is given ({seen["reason"]!r})'
        yield seen['offer'].startswith('maker.html'), f'{name}: the maker is offered'
        yield not seen['frames_drawn'] and seen['exit_code'] in (None, 2), f'{name}: nothing plays'
        if 'trace' in seen:
            yield seen['trace'] == 0, f'{name}: a headless page writes no trace'


def index_from_disk(f):
    seen = f['receiving']['index_from_disk']
    yield 'greeting.html' in seen['reason'] and 'serve' in seen['reason'], 'it says to open greeting.html or serve the folder'
    yield seen['offer'].startswith('greeting.html'), 'it links to greeting.html'
    yield not seen['frames_drawn'], 'nothing black is played'
    m = f['receiving']['maker_from_disk']
    yield 'serve this folder' in m['verdict'] and not m['sendable'], 'the maker from the disk says to serve it, and sends nothing'


def scaling(f):
    # window -> (CSS width, height, scaling) the page must choose
    want = {
        '1280x720@1': (960, 720, 'nearest'),
        '1920x1080@1': (1280, 1000, 'whole'),  # 4 x 5 device pixels a source pixel
        '1280x800@2': (1120, 800, 'whole'),    # 7 x 8
        '390x844@3': (390, 292, 'nearest'),
    }
    for window, (w, h, how) in want.items():
        got = f['receiving']['scaling'][window]
        yield (round(got['width']), int(got['height']), got['scaling']) == (w, h, how), f'{window}: {got}'


def maker_form(f):
    m = f['maker']
    yield m['phone']['scroll_width'] <= m['phone']['width'], 'no sideways scrolling at 390 x 844'
    yield not m['phone']['unlabelled'], f'every field has a label (without: {m["phone"]["unlabelled"]})'
    missing = [i for i in m['fields'] + ['play', 'copy', 'download', 'link', 'music'] if i not in m['tab_order']]
    yield not missing, f'Tab reaches every field and button (not reached: {missing})'
    yield len(m['fields']) == 3 + 2 + 2 + 4 + 11 + 1, f'a field for every value ({len(m["fields"])})'


def maker_markup(f):
    k = f['maker']['markup']
    yield not k['elements_made'], f'no element is made of typed markup (made: {k["elements_made"]})'
    yield k['typed_back'].startswith('<img'), 'the field holds the markup as typed'
    if READS_GREETINGS:
        yield k['send_buttons_disabled'] and k['a_message_shown'], 'the core refuses it, says why, and nothing can be sent'


def maker_preview(f):
    if not READS_GREETINGS:
        return
    for field, p in f['maker']['preview'].items():
        yield p['part'] != '', f'{field}: the preview shows {p["part"]!r}'
        yield p['key_to_picture_ms'] < 50, f'{field}: drawn {p["key_to_picture_ms"]} ms after the key'


def maker_send(f):
    m = f['maker']
    yield m['link']['value'].split('#')[0].endswith('/index.html') and '#g=' in m['link']['value'], 'a link to index.html#g='
    yield f'{len(m["link"]["value"]):,}' in m['link']['note'], f'its length is shown ({m["link"]["note"]!r})'
    if READS_GREETINGS:
        yield 'for Alexandra' in m['received_title'], f'a fresh profile is greeted ({m["received_title"]!r})'
    yield m['downloaded'], 'Download saves greeting-for-alexandra.html'
    yield m['from_disk_sound'] == {'running': True, 'worklet': True}, \
        f'opened from the disk it plays with sound through its worklet ({m["from_disk_sound"]})'
    o = m['own_music']
    yield o['copy_disabled'] and o['link'] == '' and 'cannot go in a link' in o['note'], 'its own module: no link, and why'
    yield o['downloaded'], 'and the file with the module inside is saved'
    yield m['file_name_of'] == ['greeting-for-anne-marie.html', 'greeting-for-o-neill.html', 'greeting-for-zoe.html'], \
        f'files are named after the name ({m["file_name_of"]})'


def main():
    figures = json.load(open(sys.argv[1]))
    ok = True
    for holds, what in globals()[sys.argv[2]](figures):
        print(('  ok   ' if holds else '  FAIL ') + what)
        ok &= bool(holds)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
