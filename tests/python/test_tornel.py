"""The module tornel against tornel-cli and numpy.

Needs TORNEL_CLI (the tornel-cli to compare with) and the module on
PYTHONPATH, as CTest sets them.
"""
import itertools
import os
import subprocess
import threading

import numpy as np
import pytest

import tornel

CLI = os.environ["TORNEL_CLI"]
SINGLE_SIZES = [2**j for j in range(1, 15)]
DOUBLE_SIZES = [1, 2, 3, 7, 12, 60, 1000, 1021, 1024, 2310]


def cli(data, size, *options, check=True):
    """tornel-cli's (exit status, output, message) for the bytes data."""
    run = subprocess.run([CLI, "-q", "-n", str(size), *options], input=data,
                         capture_output=True, check=False)
    if check:
        assert run.returncode == 0, run.stderr
    return run.returncode, run.stdout.decode("ascii"), run.stderr.decode().strip()


def cli_options(engine, inverse, reorder, numbered):
    options = []
    if engine == "double":
        options.append("--fft64")
    if inverse:
        options.append("--ifft")
    if not reorder:
        options.append("--no-reorder-ifft" if inverse else "--no-reorder-fft")
    if numbered:
        options.append("--numbered")
    return options


def random_text(rng, count, numbered):
    """A text of count samples with random separators and the samples it
    holds as a float array of rows (k, re, im) or (re, im).

    The numbers are single-precision values written as the shortest text of
    the double they equal, so reading the text as doubles and rounding to
    single precision gives the values the calculator reads, and integers."""
    values = rng.standard_normal(2 * count) * 10.0 ** rng.integers(-3, 4, 2 * count)
    values = values.astype(np.float32).astype(np.float64)
    integers = rng.random(2 * count) < 0.1
    values[integers] = np.round(values[integers])
    rows = values.reshape(count, 2)
    if numbered:
        rows = np.column_stack([np.arange(count), rows])
    separators = [" ", "\t", "  ", ", ", ";"]
    line_ends = ["\r\n", "\n", "\r\n"]
    lines = []
    for row in rows:
        sep = separators[rng.integers(len(separators))]
        lines.append(sep.join(repr(float(v)) if v != int(v) else str(int(v)) for v in row))
        lines.append(line_ends[rng.integers(len(line_ends))])
    return "".join(lines), rows


def as_samples(rows, numbered):
    return rows if numbered else rows[:, 0] + 1j * rows[:, 1]


CASES = [(engine, size, inverse, reorder, numbered)
         for engine, sizes in (("single", SINGLE_SIZES), ("double", DOUBLE_SIZES))
         for size in sizes
         for inverse, reorder, numbered in itertools.product(
             (False, True), (True, False) if engine == "single" else (True,), (False, True))]


@pytest.mark.parametrize("engine,size,inverse,reorder,numbered", CASES)
def test_module_equals_cli(engine, size, inverse, reorder, numbered):
    """run_text gives tornel-cli's bytes; transform, formatted, its text."""
    rng = np.random.default_rng([size, inverse, reorder, numbered, engine == "double"])
    count = 2 * size + int(rng.integers(0, size)) if size > 1 else 3
    text, rows = random_text(rng, count, numbered)
    _, expected, _ = cli(text.encode(), size, *cli_options(engine, inverse, reorder, numbered))

    options = dict(inverse=inverse, engine=engine, numbered=numbered)
    reorders = dict(reorder_fft=reorder, reorder_ifft=reorder)
    assert tornel.run_text(text, size, **options, **reorders) == expected

    result = tornel.transform(as_samples(rows, numbered), size, reorder=reorder, **options)
    assert result.dtype == (np.complex64 if engine == "single" else np.complex128)
    assert result.shape == (count // size * size,)
    assert tornel.format(result, numbered=numbered, size=size) == expected


def test_text_encoding_and_options_equal_cli():
    """A str is read as its UTF-8 bytes, as tornel-cli reads a UTF-8 file;
    bytes as they are; decimal commas as the option asks."""
    text = "Отсчёты × 2\u00a0000\r1,5\t-2,25 µs 3e2;4 ∞ 7,0 8\n9 10\r\n"
    data = text.encode("utf-8")
    assert tornel.run_text(text, 2) == cli(data, 2)[1]
    assert tornel.run_text(data, 2) == cli(data, 2)[1]
    assert tornel.run_text(text, 4, decimal_comma=True) == cli(data, 4, "--decimal-comma")[1]
    cp1251 = text.encode("cp1251", errors="replace")
    assert tornel.run_text(cp1251, 2) == cli(cp1251, 2)[1]


@pytest.mark.parametrize("text,line", [
    ("1 2\r\n3 4\r\n5 6\r\n7 'open\r\n8 9\r\n", 4),   # a string without its end
    ("1 2\n3 4\n5 6\n7 8\n9 1.2.3\n", None),          # a number that is none
    ("1 2\r\n3 4\r\n5\x00 6\r\n", 3),                  # a NUL character
    ("1 2 3 4 1e39 0 1 1", None),                      # beyond single precision
])
def test_run_error_carries_message_line_and_completed_blocks(text, line):
    status, output, message = cli(text.encode(), 2, check=False)
    assert status == 1
    with pytest.raises(tornel.RunError) as caught:
        tornel.run_text(text, 2)
    assert message == "tornel-cli: " + str(caught.value)
    assert caught.value.output == output != ""
    assert caught.value.line == line


def float_rounded(x):
    return x.astype(np.complex64).astype(np.complex128)


@pytest.mark.parametrize("size", [2, 16, 1024, 16384])
def test_engines_agree_with_numpy(size):
    """The single engine's forward sum has the positive exponent, the double
    engine's numpy's; both inverses scale by 1/N."""
    rng = np.random.default_rng(size)
    x = rng.standard_normal((3, size)) + 1j * rng.standard_normal((3, size))
    x32 = float_rounded(x)
    cases = [
        (dict(engine="single"), size * np.fft.ifft(x32), 1e-6),
        (dict(engine="single", inverse=True), np.fft.fft(x32) / size, 1e-6),
        (dict(engine="double"), np.fft.fft(x32), 1e-13),
        (dict(engine="double", inverse=True), np.fft.ifft(x32), 1e-13),
    ]
    for options, expected, tolerance in cases:
        result = tornel.transform(x, size, **options)
        scale = np.abs(expected).max() * np.log2(2 * size)
        assert np.abs(result - expected).max() <= tolerance * scale, options


def test_input_forms():
    """Real samples, a pair of parts, integers, float32 and long double all
    read as the calculator reads the same numbers; extra axes are rows."""
    rng = np.random.default_rng(7)
    re = rng.standard_normal((2, 37))
    im = rng.standard_normal((2, 37))
    expected = tornel.transform(re + 1j * im, 8)
    assert expected.shape == (2, 32)
    assert np.array_equal(tornel.transform((re, im), 8), expected)
    assert np.array_equal(tornel.transform((re.astype(np.longdouble), im.astype(np.float32)), 8),
                          expected)
    assert np.array_equal(tornel.transform(re, 8), tornel.transform(re + 0j, 8))
    assert np.array_equal(tornel.transform([[1, 2, 3], [4, 5, 6]], 2),
                          tornel.transform(np.array([[1.0, 2, 3], [4, 5, 6]]), 2))
    # 2^24 + 1 lies halfway between two floats: it rounds to even, once.
    assert tornel.transform(np.array([2**24 + 1, 0], dtype=np.int64), 2)[0] == 2**24
    assert tornel.transform(np.ones(3), 4).shape == (0,)


def test_rounding_to_single_precision_is_the_calculators():
    """Doubles halfway between two floats round to even, once; the overflow
    starts exactly at 2^128 - 2^103. Integers and binary fractions have
    exact decimal texts, which the calculator reads exactly."""
    values = [2**24 + 1, 2**24 + 3, -(2**24 + 1), 0.5 + 2**-25, 0.5 + 3 * 2**-25,
              2**-149, 2**-150, 3 * 2**-150, 2**128 - 2**104, 2**128 - 2**103 - 2**75]
    text = "\n".join(f"{float(v):.60g} 0" for v in values) + "\n"
    expected = tornel.run_text(text, 2, engine="double", inverse=True)
    samples = np.array(values, dtype=np.float64)
    for dtype in (np.float64, np.longdouble):
        result = tornel.transform(samples.astype(dtype), 2, engine="double", inverse=True)
        assert tornel.format(result) == expected
    for value in (2**128 - 2**103, -(2**128 - 2**103)):
        with pytest.raises(tornel.RunError, match="Floating point overflow"):
            tornel.run_text(f"{float(value):.60g} 0 0 0", 2)
        for dtype in (np.float64, np.longdouble):
            with pytest.raises(OverflowError, match="Floating point overflow"):
                tornel.transform(np.array([value, 0], dtype=dtype), 2)


@pytest.mark.parametrize("engine", ["single", "double"])
@pytest.mark.parametrize("reorder", [True, False])
def test_frequencies_place_a_tone_at_its_frequency(engine, reorder):
    n, rate = 64, 8000.0
    f = rate * 5 / n
    if engine == "double" and not reorder:
        return  # the double engine has one order
    for tone in (f, -f, -rate / 2):
        x = np.exp(2j * np.pi * tone * np.arange(n) / rate)
        spectrum = tornel.transform(x, n, engine=engine, reorder=reorder)
        freqs = tornel.frequencies(n, engine=engine, reorder=reorder, rate=rate)
        assert freqs[np.argmax(np.abs(spectrum))] == pytest.approx(tone)
    # An inverse run's input is its spectrum: one line there gives the tone.
    freqs = tornel.frequencies(n, engine=engine, inverse=True, reorder=reorder)
    for position in (3, n - 7):
        spectrum = np.zeros(n, complex)
        spectrum[position] = n
        x = tornel.transform(spectrum, n, engine=engine, inverse=True, reorder=reorder)
        assert np.angle(x[1] / x[0]) / (2 * np.pi) == pytest.approx(freqs[position], abs=1e-6)
    assert sorted(tornel.frequencies(n, engine=engine, reorder=reorder)) == \
        pytest.approx(np.arange(-n // 2, n // 2) / n)


@pytest.mark.parametrize("call,error,words", [
    (lambda: tornel.transform(["a", "b"], 2), TypeError, "x must hold"),
    (lambda: tornel.transform(np.array([None, 1]), 2), TypeError, "x must hold"),
    (lambda: tornel.transform(1.0, 2), ValueError, "at least one axis"),
    (lambda: tornel.transform((np.ones(4), np.ones(5)), 2), ValueError, "same shape"),
    (lambda: tornel.transform((np.ones(4), np.ones(4) * 1j), 2), TypeError, "must be real"),
    (lambda: tornel.transform(np.ones((4, 2)), 2, numbered=True), ValueError, "k, re, im"),
    (lambda: tornel.transform(np.ones((4, 3)) * 1j, 2, numbered=True), TypeError, "real array"),
    (lambda: tornel.transform([1, 2], 2.0), TypeError, "size must be an integer"),
    (lambda: tornel.transform([1, 2], True), TypeError, "size must be an integer"),
    (lambda: tornel.transform([1, 2], 3), ValueError, "power of two from 2 to 16384"),
    (lambda: tornel.transform([1, 2], 32768), ValueError, "power of two from 2 to 16384"),
    (lambda: tornel.transform([1, 2], 2**70), ValueError, "power of two from 2 to 16384"),
    (lambda: tornel.transform([1, 2], 0, engine="double"), ValueError, "from 1 to 1048576"),
    (lambda: tornel.transform([1, 2], 2**20 + 1, engine="double"), ValueError, "from 1 to 1048576"),
    (lambda: tornel.transform([1, 2], 2063, engine="double"), ValueError, "prime factor above 1021"),
    (lambda: tornel.transform([1, 2], 2, engine="fast"), ValueError, "engine must be"),
    (lambda: tornel.transform([1, np.nan], 2), ValueError, "NaN"),
    (lambda: tornel.transform([1, np.inf], 2), OverflowError, "Floating point overflow."),
    (lambda: tornel.transform([3e38, 3e38], 2), OverflowError, "Floating point overflow."),
    (lambda: tornel.transform([3e38, 3e38], 2, engine="double"), None, None),
    (lambda: tornel.run_text(b"1 2", 3), ValueError, "power of two"),
    (lambda: tornel.run_text(["1 2"], 2), TypeError, "text must be str or bytes"),
    (lambda: tornel.run_text("1 \ud800 2", 2), UnicodeEncodeError, "surrogate"),
    (lambda: tornel.frequencies(8, rate=0), ValueError, "rate must be a positive"),
    (lambda: tornel.frequencies(8, rate="fast"), TypeError, "rate must be a number"),
    (lambda: tornel.format(np.array(["1"])), TypeError, "values must be real or complex"),
    (lambda: tornel.format(np.ones(2, np.longdouble)), TypeError, "float32 or float64"),
])
def test_errors_name_the_argument(call, error, words):
    if error is None:
        call()  # the double engine's range holds the sum
        return
    with pytest.raises(error, match=words.replace(".", r"\.")):
        call()


def test_format_numbers():
    assert tornel.format(0.1) == "0.10000000"
    assert tornel.format(np.float32(0.1)) == "0.10000000"
    assert tornel.format(-0.0) == "0.00000000"
    assert tornel.format(-1e-9) == "0.00000000"
    assert tornel.format(7) == "7.00000000"
    assert tornel.format(1e20) == "1E20"
    assert tornel.format(np.array([1 + 2j, 3], np.complex64), numbered=True, size=1) == \
        "0\t1.00000000\t2.00000000\r\n0\t3.00000000\t0.00000000\r\n"


def test_threads_give_the_results_of_one_after_the_other():
    rng = np.random.default_rng(3)
    x = rng.standard_normal(1 << 17) + 1j * rng.standard_normal(1 << 17)
    calls = [lambda: tornel.transform(x, 1024),
             lambda: tornel.transform(x, 1000, engine="double", inverse=True)]
    expected = [call() for call in calls]
    results = [None, None]
    start = threading.Barrier(2)

    def work(i):
        start.wait()
        results[i] = calls[i]()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result, wanted in zip(results, expected):
        assert np.array_equal(result, wanted)


def test_vector_paths_give_the_same_bits():
    x = np.random.default_rng(5).standard_normal(1 << 14) * (1 + 1j)
    before = tornel._use_vector_path()
    try:
        results = []
        for path in ("x87", "avx2", "avx512"):
            try:
                tornel._use_vector_path(path)
            except ValueError:
                continue  # not on this processor
            results.append(tornel.transform(x, 512))
        assert all(np.array_equal(r, results[0]) for r in results)
    finally:
        tornel._use_vector_path(before)
