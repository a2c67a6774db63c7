#!/usr/bin/env python3
"""Records what camserver sends one viewer, record for record, into a file.

The Windows decoding tests read these files, since the Linux camserver cannot run in the cross
build. Rerun after a change to camserver's encoders:

    tests/lumora/win32/streams/record_stream.py build/bin/camserver tests/lumora/win32/streams
"""
import os
import socket
import subprocess
import sys

STREAMS = {
    # name: camserver options after the port ones
    "cinepak": ["--codec", "cinepak", "--size", "160x120", "--frames", "10",
                "--resize-after", "5", "96x72"],
    "msvideo1": ["--codec", "msvideo1", "--size", "160x120", "--frames", "10",
                 "--resize-after", "5", "96x72"],
    "mjpeg": ["--codec", "mjpeg", "--size", "160x120", "--frames", "10",
              "--resize-after", "5", "96x72"],
}


def record(camserver, options, path):
    server = subprocess.Popen([camserver, "--port", "0", "--no-files", "--rate", "max"] + options,
                              stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        if not line.startswith("listening on "):
            sys.exit("camserver did not start: " + line)
        port = int(line.split()[-1])
        with socket.create_connection(("127.0.0.1", port)) as viewer, open(path, "wb") as out:
            while True:
                data = viewer.recv(65536)
                if not data:
                    break
                out.write(data)
    finally:
        server.terminate()
        server.wait()


def main():
    camserver, folder = sys.argv[1], sys.argv[2]
    for name, options in STREAMS.items():
        record(camserver, options, os.path.join(folder, name + ".stream"))


if __name__ == "__main__":
    main()
