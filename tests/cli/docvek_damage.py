#!/usr/bin/env python3
"""docvek against damaged inputs and ordinary mistakes: every failed command leaves the data
directory byte for byte as it was and says why in one line on standard error."""
import hashlib
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile

DOCVEK = sys.argv[1]
failures = []


def run(*args, stdin=b""):
    p = subprocess.run([DOCVEK, *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def snapshot(folder):
    """Every name in the folder with the bytes (or the link target) behind it."""
    state = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                state[rel] = "link:" + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    state[rel] = hashlib.sha256(f.read()).hexdigest()
            else:
                state[rel] = "dir"
    return state


def expect_failure(label, folder, *args, stdin=b"", text=None):
    before = snapshot(folder)
    rc, out, err = run(*args, stdin=stdin)
    lines = err.strip().splitlines()
    problems = []
    if rc == 0:
        problems.append("succeeded")
    if len(lines) != 1 or not lines[0].startswith("docvek: "):
        problems.append("stderr is not one line: %r" % err)
    elif text and text not in lines[0]:
        problems.append("message %r lacks %r" % (lines[0], text))
    if snapshot(folder) != before:
        problems.append("the data directory changed")
    print("%-40s rc=%d %s" % (label, rc, lines[0] if lines else ""))
    if problems:
        failures.append("%s: %s" % (label, "; ".join(problems)))


def documents(folder):
    db = sqlite3.connect(os.path.join(folder, "BdDocumentosVek.db"))
    try:
        assert db.execute("pragma integrity_check").fetchone()[0] == "ok"
        return db.execute("select count(*) from BdDocumentos").fetchone()[0]
    finally:
        db.close()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def mutated(source, target, change):
    data = bytearray(read_bytes(source))
    change(data)
    write_bytes(target, bytes(data))
    return target


def replace_once(old, new):
    assert len(old) == len(new)

    def change(data):
        at = data.find(old)
        assert at >= 0, old
        data[at:at + len(old)] = new
    return change


def flip(fraction):
    def change(data):
        at = int(len(data) * fraction)
        for i in range(at, at + 8):
            data[i] ^= 0x5A
    return change


work = tempfile.mkdtemp(prefix="docvek-damage-")
try:
    data = os.path.join(work, "Datos")
    assert run("init", data)[0] == 0
    assert run("demo", data, "--documents", "1500")[0] == 0
    rc, out, _ = run("backup", data, os.path.join(work, "copias"), "--no-date")
    assert rc == 0, out
    archive = out.strip()
    rc, out, _ = run("backup", data, os.path.join(work, "volumenes"), "--no-date", "--volume-size", "32768")
    assert rc == 0
    split = out.strip()
    assert os.path.exists(split[:-4] + ".003"), "the split archive has fewer than three volumes"
    other = os.path.join(work, "Otros")
    run("init", other)
    original = documents(data)

    # Damaged archives.
    half = os.path.join(work, "half.bck")
    write_bytes(half, read_bytes(archive)[: os.path.getsize(archive) // 2])
    expect_failure("truncated archive", data, "restore", half, data)
    for fraction in (0.3, 0.6, 0.9):
        bad = mutated(archive, os.path.join(work, "flip%d.bck" % (fraction * 10)), flip(fraction))
        expect_failure("bit-flipped archive at %d%%" % (fraction * 100), data, "restore", bad, data)
    def declare_more(data_):
        title = struct.unpack_from("<i", data_, 0)[0]
        total = struct.unpack_from("<i", data_, 4 + title)[0]
        struct.pack_into("<i", data_, 4 + title, total + 1)
    overstated = mutated(archive, os.path.join(work, "overstated.bck"), declare_more)
    expect_failure("archive declaring more than it holds", data, "restore", overstated, data, text="where it declares")
    expect_failure("restore of a missing file", data, "restore", os.path.join(work, "none.bck"), data)
    expect_failure("restore of a folder", data, "restore", work, data)
    expect_failure("archive-info of a folder", data, "archive-info", work, text="is not a file")

    # Volumes: missing, repeated, looping; nobody at a terminal to put them in place.
    volumes = os.path.join(work, "volumes-missing")
    shutil.copytree(os.path.dirname(split), volumes)
    first = os.path.join(volumes, os.path.basename(split))
    os.remove(first[:-4] + ".002")
    expect_failure("missing volume (restore)", data, "restore", first, data, text="volume 2 is missing")
    expect_failure("missing volume (archive-info)", data, "archive-info", first, text="volume 2 is missing")
    looping = os.path.join(work, "volumes-looping")
    shutil.copytree(os.path.dirname(split), looping)
    first = os.path.join(looping, os.path.basename(split))
    second = first[:-4] + ".002"
    mutated(second, second, replace_once(b"NEXT:DISK003", b"NEXT:DISK002"))
    expect_failure("volume naming itself", data, "restore", first, data, text="volume 2 follows volume 2")
    expect_failure("volume naming itself (archive-info)", data, "archive-info", first, text="volume 2 follows volume 2")

    # Entries that are not the program's files: passed over, and no database restored is a failure.
    renamed = mutated(archive, os.path.join(work, "renamed.bck"),
                      replace_once(b"bddocumentosvek.db", "bddocument\u00dasvek.db".encode("latin-1")))
    expect_failure("database entry renamed", data, "restore", renamed, data, text="holds no database")
    foreign = mutated(archive, os.path.join(work, "foreign.bck"),
                      replace_once(b"bddocumentosvek.db", b"xxdocumentosvek.db"))
    before = snapshot(data)
    rc, _, err = run("restore", foreign, data)
    print("%-40s rc=%d %s" % ("entry with a foreign name", rc, err.strip().replace("\n", " | ")))
    if rc == 0 or "not a data file" not in err or snapshot(data) != before:
        failures.append("foreign name: rc=%d %r" % (rc, err))

    # A control character in a stored name: passed over, and shown escaped.
    control = mutated(archive, os.path.join(work, "control.bck"), replace_once(b"bddocumentosvek.db", b"bd\x01ocumentosvek.db"))
    before = snapshot(data)
    rc, _, err = run("restore", control, data)
    print("%-40s rc=%d %s" % ("entry with a control character", rc, err.strip().replace("\n", " | ")))
    if rc == 0 or "bd\\x01ocumentosvek.db is not a data file" not in err or snapshot(data) != before:
        failures.append("control character in a name: rc=%d %r" % (rc, err))

    # A database another program is writing to. The lock is held by a process of its own: reading a
    # file in this one would drop the locks this process holds on it.
    holder = subprocess.Popen([sys.executable, "-c", "import sqlite3, sys\n"
                               "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                               "db.execute('begin exclusive'); print('held', flush=True); sys.stdin.read()",
                               os.path.join(data, "BdDocumentosVek.db")], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert holder.stdout.readline().strip() == b"held"
    try:
        expect_failure("restore over a busy database", data, "restore", archive, data, text="open in another program")
        expect_failure("pack of a busy database", data, "pack", data, "--password-stdin", stdin=b"Clave1234\n",
                       text="open in another program")
    finally:
        holder.stdin.close()
        holder.wait()

    # The options file command never writes over what is not an options record.
    database = os.path.join(data, "BdDocumentosVek.db")
    expect_failure("options of a database", data, "options", database)
    expect_failure("options --init over a database", data, "options", "--init", database)
    pipe = os.path.join(data, "pipe")
    os.mkfifo(pipe)
    expect_failure("options --init over a pipe", data, "options", "--init", pipe)
    os.remove(pipe)

    # Mistakes with the container.
    expect_failure("init over existing data", data, "init", data)
    packed = os.path.join(work, "Cifrados")
    shutil.copytree(data, packed)
    assert run("pack", packed, "--password-stdin", stdin=b"Clave1234\n")[0] == 0
    expect_failure("init over a container", packed, "init", packed, text="encrypted")
    expect_failure("pack with a password the token cannot hold", data, "pack", data, "--password-stdin",
                   stdin="\u5bc6\u7801\u5bc6\u7801\n".encode(), text="Western European")
    both = os.path.join(work, "Ambos")
    shutil.copytree(packed, both)
    shutil.copy(database, both)
    expect_failure("unpack over plain data", both, "unpack", both, "--password-stdin", stdin=b"Clave1234\n",
                   text="--force")
    container = os.path.join(packed, "VEK Documents.pak")
    damaged = os.path.join(work, "Danados")
    os.mkdir(damaged)
    mutated(container, os.path.join(damaged, "VEK Documents.pak"), flip(0.5))
    expect_failure("bit-flipped container", damaged, "unpack", damaged, "--password-stdin", stdin=b"Clave1234\n")

    # What still works: a link where the database stood is replaced, never written through.
    victim = os.path.join(work, "victim")
    write_bytes(victim, b"not to be touched")
    os.remove(database)
    os.symlink(victim, database)
    rc, _, err = run("restore", archive, data)
    if rc != 0 or os.path.islink(database) or read_bytes(victim) != b"not to be touched" or documents(data) != original:
        failures.append("restore over a link: rc=%d %s" % (rc, err))
    print("%-40s rc=%d" % ("restore over a link", rc))
    rc, _, err = run("unpack", both, "--force", "--password-stdin", stdin=b"Clave1234\n")
    if rc != 0 or documents(both) != original or os.path.exists(os.path.join(both, "VEK Documents.pak")):
        failures.append("unpack --force: rc=%d %s" % (rc, err))
    # A lock file that names nobody (its writer was killed before it wrote its name) is taken over.
    lock = os.path.join(data, "DocumentosVek.lock")
    write_bytes(lock, b"")
    os.utime(lock, (os.path.getmtime(lock) - 5, os.path.getmtime(lock) - 5))
    rc, _, err = run("check", data)
    if rc != 0 or os.path.exists(lock):
        failures.append("check of sound data behind an empty lock file: %s" % err)

    # check runs the engine's own check and compares the columns with the declaration.
    corrupt = os.path.join(work, "Corrupta")
    shutil.copytree(data, corrupt)
    corrupt_db = os.path.join(corrupt, "BdDocumentosVek.db")
    page = os.path.getsize(corrupt_db) // 4096 // 2 * 4096   # the head of a page in the middle of the file
    mutated(corrupt_db, corrupt_db, flip(page / os.path.getsize(corrupt_db)))
    expect_failure("check of a corrupt database", corrupt, "check", corrupt, text="damaged")
    # An archive that decodes whole but holds a damaged database restores nothing.
    rc, out, _ = run("backup", corrupt, os.path.join(work, "corruptas"), "--no-date")
    assert rc == 0, out
    expect_failure("archive of a damaged database", data, "restore", out.strip(), data, text="is damaged")
    # A container that decodes whole but holds a damaged database is kept, and nothing is replaced.
    assert run("pack", corrupt, "--password-stdin", stdin=b"Clave1234\n")[0] == 0
    expect_failure("container of a damaged database", corrupt, "unpack", corrupt, "--password-stdin",
                   stdin=b"Clave1234\n", text="file was kept")
    altered = os.path.join(work, "Alterada")
    shutil.copytree(data, altered)
    db = sqlite3.connect(os.path.join(altered, "BdDocumentosVek.db"))
    db.execute("alter table BdDocumentos add column sIntruso varchar(10)")
    db.commit()
    db.close()
    rc, _, err = run("check", altered)
    print("%-40s rc=%d %s" % ("check of a table with a foreign column", rc, err.strip()))
    if rc == 0 or "sintruso" not in err.lower():
        failures.append("check with a foreign column: rc=%d %r" % (rc, err))
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
