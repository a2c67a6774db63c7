#!/usr/bin/env bash
# What the latency benchmark needs beyond the build: the two players it compares against,
# ffmpeg (also the source of its camera-like frames) and the virtual X server.
set -euo pipefail
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
$sudo apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends mpv ffmpeg xvfb
