#!/usr/bin/env python3
"""Applies a BPS or IPS patch: apply_patch.py PATCH SOURCE OUTPUT.

A patcher of its own for the tests, written from the two formats' public
descriptions and sharing nothing with the program's patch writers. It checks
everything a patch claims (BPS: the sizes, the three CRC-32s, every action's
bounds; IPS: every record's bounds and the end mark) and exits with 1 and a
message on standard error when anything is wrong, writing no OUTPUT then.
"""

import sys
import zlib


class PatchError(Exception):
    pass


def read_number(patch, at, end):
    """A BPS number at patch[at]: returns (value, index after it)."""
    value = 0
    shift = 1
    while True:
        if at >= end:
            raise PatchError(f"number cut off at patch byte {at}")
        byte = patch[at]
        at += 1
        value += (byte & 0x7F) * shift
        if byte & 0x80:
            return value, at
        shift <<= 7
        value += shift


def apply_bps(patch, source):
    if len(patch) < 4 + 3 + 12:
        raise PatchError("BPS patch too short")
    body_end = len(patch) - 12
    source_crc = int.from_bytes(patch[body_end : body_end + 4], "little")
    target_crc = int.from_bytes(patch[body_end + 4 : body_end + 8], "little")
    patch_crc = int.from_bytes(patch[body_end + 8 :], "little")
    if zlib.crc32(patch[: body_end + 8]) != patch_crc:
        raise PatchError("BPS patch CRC-32 mismatch: the patch is damaged")

    at = 4
    source_size, at = read_number(patch, at, body_end)
    target_size, at = read_number(patch, at, body_end)
    metadata_size, at = read_number(patch, at, body_end)
    if at + metadata_size > body_end:
        raise PatchError("BPS metadata runs past the actions' end")
    at += metadata_size
    if source_size != len(source):
        raise PatchError(f"source has {len(source)} bytes, the patch expects {source_size}")
    if zlib.crc32(source) != source_crc:
        raise PatchError("source CRC-32 mismatch: the patch is for another file")

    target = bytearray()
    source_relative = 0
    target_relative = 0
    while at < body_end:
        command, at = read_number(patch, at, body_end)
        action = command & 3
        length = (command >> 2) + 1
        out = len(target)
        if out + length > target_size:
            raise PatchError(f"action at output {out} writes past the target's {target_size} bytes")
        if action == 0:  # SourceRead
            if out + length > len(source):
                raise PatchError(f"SourceRead at {out} reads past the source's end")
            target += source[out : out + length]
        elif action == 1:  # TargetRead
            if at + length > body_end:
                raise PatchError(f"TargetRead at {out} runs past the actions' end")
            target += patch[at : at + length]
            at += length
        else:
            offset, at = read_number(patch, at, body_end)
            delta = -(offset >> 1) if offset & 1 else offset >> 1
            if action == 2:  # SourceCopy
                source_relative += delta
                if source_relative < 0 or source_relative + length > len(source):
                    raise PatchError(f"SourceCopy at {out} reads outside the source")
                target += source[source_relative : source_relative + length]
                source_relative += length
            else:  # TargetCopy: byte by byte, the copy may overlap what it writes
                target_relative += delta
                if target_relative < 0 or target_relative >= out:
                    raise PatchError(f"TargetCopy at {out} reads target bytes not written yet")
                for _ in range(length):
                    target.append(target[target_relative])
                    target_relative += 1
    if len(target) != target_size:
        raise PatchError(f"the actions give {len(target)} bytes, the patch promises {target_size}")
    if zlib.crc32(target) != target_crc:
        raise PatchError("target CRC-32 mismatch")
    return bytes(target)


def apply_ips(patch, source):
    target = bytearray(source)
    at = 5
    while True:
        if at + 3 > len(patch):
            raise PatchError("IPS patch ends without its EOF mark")
        if patch[at : at + 3] == b"EOF":
            at += 3
            break
        if at + 5 > len(patch):
            raise PatchError(f"IPS record cut off at patch byte {at}")
        offset = int.from_bytes(patch[at : at + 3], "big")
        size = int.from_bytes(patch[at + 3 : at + 5], "big")
        at += 5
        if size == 0:
            if at + 3 > len(patch):
                raise PatchError(f"IPS run record cut off at patch byte {at}")
            count = int.from_bytes(patch[at : at + 2], "big")
            if count == 0:
                raise PatchError(f"IPS run record of no bytes at offset {offset:#x}")
            data = patch[at + 2 : at + 3] * count
            at += 3
        else:
            if at + size > len(patch):
                raise PatchError(f"IPS record at offset {offset:#x} cut off")
            data = patch[at : at + size]
            at += size
        if offset > len(target):
            target += bytes(offset - len(target))
        target[offset : offset + len(data)] = data
    # The common extension: three bytes after EOF give the size to cut to.
    if len(patch) - at == 3:
        del target[int.from_bytes(patch[at:], "big") :]
    elif at != len(patch):
        raise PatchError(f"{len(patch) - at} bytes after the IPS EOF mark")
    return bytes(target)


def main(argv):
    if len(argv) != 4:
        print("usage: apply_patch.py PATCH SOURCE OUTPUT", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            patch = f.read()
        with open(argv[2], "rb") as f:
            source = f.read()
        if patch.startswith(b"BPS1"):
            target = apply_bps(patch, source)
        elif patch.startswith(b"PATCH"):
            target = apply_ips(patch, source)
        else:
            raise PatchError("neither a BPS nor an IPS patch")
    except (PatchError, OSError) as error:
        print(f"apply_patch: {error}", file=sys.stderr)
        return 1
    with open(argv[3], "wb") as f:
        f.write(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
