#!/usr/bin/env python3
"""Each library links, itself, every library whose headers it includes.

A header reached only through the include path of another target builds today and breaks the
day that target stops being linked on the way; this check names each such include.
Usage: includes_linked.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Headers with no source file of their own, in folders that declare more than one library.
HEADER_OWNERS = {
    'settings/editor_config_properties.h': 'velt_layout_settings',
    'common/byte_scan.h': 'velt_byte_scan',
    'common/run_types.h': 'velt_common',
    'lsp/protocol.h': 'veltfmt_lsp',
}
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def read_targets(root):
    """Each library: its folder and sources; each target: the libraries it links."""
    libraries, links = {}, {}
    for cmake_file in sorted(root.glob('*/CMakeLists.txt')):
        text = re.sub(r'#[^\n]*', '', cmake_file.read_text())
        for match in re.finditer(r'add_library\((\w+)\s+(?:STATIC|INTERFACE)([^)]*)\)', text):
            libraries[match.group(1)] = (cmake_file.parent.name, match.group(2).split())
        for match in re.finditer(r'target_link_libraries\((\w+)([^)]*)\)', text):
            links.setdefault(match.group(1), set()).update(
                word for word in match.group(2).split()
                if word not in ('PUBLIC', 'PRIVATE', 'INTERFACE'))
    return libraries, links


def header_owners(libraries):
    owners = dict(HEADER_OWNERS)
    for target, (folder, sources) in libraries.items():
        for source in sources:
            owners[f'{folder}/{pathlib.Path(source).stem}.h'] = target
    return owners


def owner_of(header, owners, libraries):
    if header in owners:
        return owners[header]
    folder = header.split('/')[0]
    in_folder = [t for t, (f, _) in libraries.items() if f == folder]
    return in_folder[0] if len(in_folder) == 1 else None


def gaps(root):
    libraries, links = read_targets(root)
    owners = header_owners(libraries)
    found = []
    for target, (folder, sources) in sorted(libraries.items()):
        files = [root / folder / s for s in sources]
        files += [f.with_suffix('.h') for f in files]
        seen = set()
        while files:
            path = files.pop()
            if path in seen or not path.exists():
                continue
            seen.add(path)
            for header in INCLUDE.findall(path.read_text()):
                owner = owner_of(header, owners, libraries)
                if owner == target:
                    files.append(root / header)
                elif owner is None:
                    found.append(f'{path.relative_to(root)}: no library is known for {header}')
                elif owner not in links.get(target, set()):
                    found.append(f'{target} does not link {owner}, whose {header} '
                                 f'{path.relative_to(root)} includes')
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    found = gaps(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
