"""Fixtures that do not depend on the tree under test, made once for the three trees (native,
sanitizers, Windows) and read by the others: the bundles and the values that openssl reads from them
are the same whichever build of the plugin then opens them.

    shared(name, make, key) -> make()'s value, kept (pickled) in the folder that the variable
        VEXOLT_SHARED_FIXTURES names, under |name| and a digest of what makes it: this folder's modules
        that the test has loaded and the test itself, Python's and python3-cryptography's versions, and
        the system's openssl command (the oracle of the expected values), and |key|. The first test that asks
        makes it under a lock; the others wait for it and read it. Without the variable (a table run
        by hand), make() is called each time.
    shared_files(name, make, fallback, key): the same for a make(directory) that writes files too.

The folder is build/test-fixtures for the three trees of the presets; remove it to make everything again.
"""

import fcntl
import hashlib
import os
import pickle
import re
import shutil
import sys

import cryptography

FOLDER_VARIABLE = "VEXOLT_SHARED_FIXTURES"
_HERE = os.path.dirname(os.path.abspath(__file__))


def _sources():
    """The files of this folder that the process runs: the test (unless it came on standard input) and the
    modules it loaded from here."""
    files = {os.path.abspath(sys.argv[0])} if os.path.isfile(sys.argv[0]) else set()
    for module in list(sys.modules.values()):
        path = getattr(module, "__file__", None)
        if path and os.path.dirname(os.path.abspath(path)) == _HERE:
            files.add(os.path.abspath(path))
    return sorted(files)


def _digest(key):
    digest = hashlib.sha256(key)
    for path in _sources():
        with open(path, "rb") as file:
            digest.update(b"%s\0%s\0" % (os.path.basename(path).encode(), hashlib.sha256(file.read()).digest()))
    digest.update(("%s\0%s\0" % (sys.version, cryptography.__version__)).encode())
    openssl = shutil.which("openssl")
    if openssl:
        status = os.stat(os.path.realpath(openssl))
        digest.update(("%s\0%d\0%d" % (os.path.realpath(openssl), status.st_size, status.st_mtime_ns)).encode())
    return digest.hexdigest()[:24]


def shared(name, make, key=b""):
    """|key|: bytes of what else make() is made of, when that is itself shared (its digest, say)."""
    return _kept(name, key, lambda directory: make(), None)


def shared_files(name, make, fallback, key=b""):
    """shared() of make(directory), which writes files of its own into |directory| and returns what
    names them: the folder kept beside the value, which the tests then only read, or without the
    variable |fallback| (a folder that exists)."""
    return _kept(name, key, make, fallback)


def _kept(name, key, make, fallback):
    folder = os.environ.get(FOLDER_VARIABLE)
    if not folder:
        return make(fallback)
    os.makedirs(folder, exist_ok=True)
    name = re.sub(r"[^A-Za-z0-9.-]+", "-", name)
    path = os.path.join(folder, "%s-%s.pickle" % (name, _digest(key)))
    files = path[:-len(".pickle")] + ".files"
    with open(os.path.join(folder, name + ".lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(path):
            with open(path, "rb") as file:
                return pickle.load(file)
        # Those made from older generators are of no more use, nor what a run stopped midway left.
        ours = re.compile(re.escape(name) + r"-[0-9a-f]{24}\.(pickle|pickle\.partial|files)$")
        for older in [os.path.join(folder, entry) for entry in os.listdir(folder) if ours.match(entry)]:
            if os.path.isdir(older):
                shutil.rmtree(older)
            else:
                os.remove(older)
        if fallback is not None:
            os.mkdir(files)
        value = make(files)
        partial = path + ".partial"
        with open(partial, "wb") as file:
            pickle.dump(value, file, protocol=pickle.HIGHEST_PROTOCOL)
        os.replace(partial, path)
        return value
