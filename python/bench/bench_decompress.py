"""How much the Python call adds: velmor.decompress on a 64 KiB block against
the C++ codec's DecompressData on the same block, called in a loop in C++.

    python3 python/bench/bench_decompress.py [--repeats N]

Prints, for each kind of block, the median time of one call of each and their
ratio. A benchmark, not a test: it checks no time.
"""

import argparse
import random
import statistics
import time

import velmor
from velmor import _velmor

SIZE = 65535  # the largest block one call unpacks


def blocks():
    rng = random.Random(2024)
    runs = bytearray()
    while len(runs) < SIZE:
        runs += bytes([rng.randrange(256)]) * rng.randrange(4, 65)
    mixed = bytearray()
    while len(mixed) < SIZE:
        if rng.random() < 0.7:
            mixed += bytes([rng.randrange(256)]) * rng.randrange(4, 65)
        else:
            mixed += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
    noise = bytes(rng.randrange(256) for _ in range(SIZE))
    return {"runs": bytes(runs[:SIZE]), "graphics mix": bytes(mixed[:SIZE]), "random": noise}


def median_per_call(function, repeats, rounds=7):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(repeats):
            function()
        times.append((time.perf_counter() - start) / repeats)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=2000)
    args = parser.parse_args()
    print(f"{'block':<14}{'packed':>8}{'python us':>11}{'c++ us':>9}{'ratio':>7}")
    for name, data in blocks().items():
        packed = velmor.compress(data)
        assert velmor.decompress(packed, SIZE) == data
        python = median_per_call(lambda: velmor.decompress(packed, SIZE), args.repeats)
        cpp = statistics.median(
            _velmor._time_cpp_decompress(packed, SIZE, args.repeats) / args.repeats for _ in range(7)
        )
        print(f"{name:<14}{len(packed):>8}{python * 1e6:>11.2f}{cpp * 1e6:>9.2f}{python / cpp:>7.2f}")


if __name__ == "__main__":
    main()
