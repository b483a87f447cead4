#!/usr/bin/env python3
"""docvek killed (SIGKILL) at random moments of backup, restore, pack and unpack: afterwards the
data directory opens, passes the engine's integrity check and holds all of the old documents or
all of the new ones, and an archive or container at its name is whole."""
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

DOCVEK = sys.argv[1]
TRIALS = int(os.environ.get("VEK_KILL_TRIALS", "20"))
DOCUMENTS = int(os.environ.get("VEK_KILL_DOCUMENTS", "20000"))
PASSWORD = b"Clave1234\n"
ARCHIVE = "Backup VEK Documents 3.00.bck"
CONTAINER = "VEK Documents.pak"
seed = int(os.environ.get("VEK_KILL_SEED", str(int(time.time()))))
rng = random.Random(seed)
failures = []


def run(*args, stdin=b"", check=True):
    p = subprocess.run([DOCVEK, *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if check and p.returncode != 0:
        raise RuntimeError("docvek %s: %s" % (" ".join(args), p.stderr.decode()))
    return p


def killed(args, stdin, delay):
    """Runs docvek and kills it after delay seconds; True when it finished first."""
    p = subprocess.Popen([DOCVEK, *args], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.stdin.write(stdin)
    p.stdin.close()
    try:
        p.wait(timeout=delay)
        return True
    except subprocess.TimeoutExpired:
        p.send_signal(signal.SIGKILL)
        p.wait()
        return False


def documents(folder):
    """The number of documents of a sound database, None when there is none; raises when it is damaged."""
    names = [n for n in os.listdir(folder) if n.lower() == "bddocumentosvek.db"] if os.path.isdir(folder) else []
    if not names:
        return None
    path = os.path.join(folder, names[0])
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        result = db.execute("pragma integrity_check").fetchall()
        if result != [("ok",)]:
            raise RuntimeError("integrity check: %s" % result[:3])
        return db.execute("select count(*) from BdDocumentos").fetchone()[0]
    finally:
        db.close()


def fresh(source, target):
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)
    return target


def timed(args, stdin=b""):
    start = time.monotonic()
    run(*args, stdin=stdin)
    return time.monotonic() - start


work = tempfile.mkdtemp(prefix="docvek-kill-")
try:
    old = os.path.join(work, "Viejos")
    new = os.path.join(work, "Nuevos")
    run("init", old)
    run("demo", old, "--documents", str(DOCUMENTS))
    shutil.copytree(old, new)
    run("demo", new, "--documents", "500")
    old_count, new_count = documents(old), documents(new)
    new_archive = os.path.join(work, "nuevo")
    run("backup", new, new_archive, "--no-date")
    new_archive = os.path.join(new_archive, ARCHIVE)
    packed = fresh(old, os.path.join(work, "Cifrados"))
    run("pack", packed, "--password-stdin", stdin=PASSWORD)
    scratch = os.path.join(work, "scratch")
    data = os.path.join(work, "Datos")

    def archive_holds(path):
        """Documents of the archive at path, restored elsewhere."""
        shutil.rmtree(scratch, ignore_errors=True)
        run("restore", path, scratch)
        return documents(scratch)

    def container_holds(folder):
        shutil.rmtree(scratch, ignore_errors=True)
        os.mkdir(scratch)
        shutil.copy(os.path.join(folder, CONTAINER), scratch)
        run("unpack", scratch, "--password-stdin", stdin=PASSWORD)
        return documents(scratch)

    dest = os.path.join(work, "copias")

    def backup_setup():
        fresh(old, data)
        shutil.rmtree(dest, ignore_errors=True)
        os.mkdir(dest)
        shutil.copy(new_archive, dest)   # an older archive under the same name

    def backup_check():
        outcomes = set()
        if documents(data) != old_count:
            raise RuntimeError("the data directory changed")
        held = archive_holds(os.path.join(dest, ARCHIVE))
        if held not in (old_count, new_count):
            raise RuntimeError("the archive holds %s documents" % held)
        return "new archive" if held == old_count else "old archive"

    def restore_setup():
        fresh(old, data)

    def restore_check():
        held = documents(data)
        if held not in (old_count, new_count):
            raise RuntimeError("the data directory holds %s documents" % held)
        return "new data" if held == new_count else "old data"

    def pack_setup():
        fresh(old, data)

    def pack_check():
        plain = documents(data)
        has_container = os.path.exists(os.path.join(data, CONTAINER))
        if plain is not None and plain != old_count:
            raise RuntimeError("the plain data hold %s documents" % plain)
        if has_container and container_holds(data) != old_count:
            raise RuntimeError("the container does not hold the data")
        if plain is None and not has_container:
            raise RuntimeError("neither the data nor the container is there")
        return {(True, False): "plain", (False, True): "packed", (True, True): "both"}[(plain is not None, has_container)]

    def unpack_setup():
        fresh(packed, data)

    def unpack_check():
        plain = documents(data)
        has_container = os.path.exists(os.path.join(data, CONTAINER))
        if plain is not None and plain != old_count:
            raise RuntimeError("the unpacked data hold %s documents" % plain)
        if plain is None and not has_container:
            raise RuntimeError("neither the data nor the container is there")
        if plain is None and container_holds(data) != old_count:
            raise RuntimeError("the container does not hold the data")
        return "packed" if plain is None else ("unpacked" if not has_container else "both")

    kinds = [
        ("backup", backup_setup, lambda: ["backup", data, dest, "--no-date"], b"", backup_check),
        ("restore", restore_setup, lambda: ["restore", new_archive, data], b"", restore_check),
        ("pack", pack_setup, lambda: ["pack", data, "--password-stdin"], PASSWORD, pack_check),
        ("unpack", unpack_setup, lambda: ["unpack", data, "--password-stdin"], PASSWORD, unpack_check),
    ]
    print("seed %d, %d documents old, %d new" % (seed, old_count, new_count))
    for name, setup, args, stdin, check in kinds:
        setup()
        duration = timed(args(), stdin)
        counts = {}
        for _ in range(TRIALS):
            setup()
            finished = killed(args(), stdin, rng.uniform(0, duration * 1.2))
            try:
                outcome = check()
                # The next command finds the directory free: a dead holder's lock is taken over.
                if documents(data) is not None:
                    run("check", data)
            except Exception as e:   # noqa: BLE001 - every failure is reported with its trial
                lock = os.path.join(data, "DocumentosVek.lock")
                held = open(lock, "rb").read() if os.path.exists(lock) else None
                failures.append("%s: %s (lock file: %r, folder: %s)" % (name, e, held, sorted(os.listdir(data))))
                outcome = "FAILED"
            key = outcome + (" (finished)" if finished else " (killed)")
            counts[key] = counts.get(key, 0) + 1
        print("%-8s %d trials, %.2f s a run: %s" % (name, TRIALS, duration,
                                                    ", ".join("%s %d" % kv for kv in sorted(counts.items()))))
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
