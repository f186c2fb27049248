#!/usr/bin/env python3
"""twitter_statuses_expected.py - what twitter_statuses should print for a
file, worked out with Python's json module, for the tests to compare with.

    python3 twitter_statuses_expected.py FILE.json > expected.txt

One line "SCREEN_NAME: TEXT" per entry of the root's "statuses" array, in
UTF-8: the screen name of the status's "user" object and its "text", each
empty when missing. The first member of a repeated name counts, as in the
library's lookups. A surrogate that json leaves unpaired (an escaped lone
half such as \\ud800) has no UTF-8 form and becomes U+FFFD.
"""
import json
import re
import sys

LONE_SURROGATE = re.compile('[\ud800-\udfff]')


def first_of_each_name(pairs):
    obj = {}
    for name, value in pairs:
        obj.setdefault(name, value)
    return obj


def main():
    with open(sys.argv[1], 'rb') as f:
        doc = json.loads(f.read().decode('utf-8'),
                         object_pairs_hook=first_of_each_name)
    lines = []
    for status in doc.get('statuses', []):
        user = status.get('user', {})
        lines.append('%s: %s\n' % (user.get('screen_name', ''),
                                   status.get('text', '')))
    text = LONE_SURROGATE.sub('\ufffd', ''.join(lines))
    sys.stdout.buffer.write(text.encode('utf-8'))


if __name__ == '__main__':
    main()
