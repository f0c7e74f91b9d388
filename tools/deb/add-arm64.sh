#!/bin/sh
# Adds arm64 as a foreign architecture of this Debian machine (needed for
# the :arm64 libraries of the cross build) and reads the package lists.
arch=arm64
dpkg --print-foreign-architectures | grep -qx "$arch" && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Adding the foreign architecture $arch"
$SUDO dpkg --add-architecture "$arch" && $SUDO apt-get update -qq
