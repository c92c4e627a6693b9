#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_<arch>.deb from the install rules (packaging/):
#
#   bash scripts/package.sh [OUT_DIR]        (default: build-package/)
#
# It builds the program and the plug-in in build-package/ with Debian's compiler flags (hardening)
# and the prefix /usr, installs them into a staging folder, adds what a Debian package carries
# (copyright, changelog, compressed manual page, md5sums) and takes the dependencies from the
# libraries the program and the plug-in link (dpkg-shlibdeps), plus the fonts the text widths are
# measured with and Qt's German translations. Prints the package's path (the build's lines go to
# standard error).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$source_dir/build-package
out=$(realpath -m "${1:-$build}")

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The same flags whatever folder the tree is in, so that the package is reproducible.
export DEB_BUILD_PATH=$source_dir
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --parallel "${VELMORA_PACKAGE_JOBS:-$(nproc)}" \
    --target velmora qbxsalesstatistic velmora_icon >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
stage=$build/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" >/dev/null
# Stripped as Debian's own packages are (dh_strip): no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/velmora"
find "$stage/usr/lib" -name '*.so' -exec strip --remove-section=.comment --remove-section=.note \
    --strip-unneeded {} +

doc=$stage/usr/share/doc/velmora
mkdir -p "$doc" "$stage/DEBIAN"
install -m 0644 packaging/debian/copyright "$doc/copyright"
# A native package: one changelog entry for this build, dated by its commit.
date=$(git log -1 --format=%cD 2>/dev/null || date -R -d @0)
{
    printf 'velmora (%s) unstable; urgency=medium\n\n' "$version"
    printf '  * Build %s of the Velmora sales list export.\n\n' "$version"
    printf ' -- %s  %s\n' "$(sed -n 's/^Maintainer: //p' packaging/debian/control.in)" "$date"
} | gzip -9n >"$doc/changelog.gz"
gzip -9nf "$stage/usr/share/man/man1/velmora.1"
# The plug-in is loaded with dlopen, not run.
find "$stage/usr/lib" -name '*.so' -exec chmod 0644 {} +
find "$stage" -type d -exec chmod 0755 {} +

# dpkg-shlibdeps reads debian/control of the folder it runs in.
shlibs_dir=$build/shlibdeps
mkdir -p "$shlibs_dir/debian"
printf 'Source: velmora\n\nPackage: velmora\nArchitecture: any\n' >"$shlibs_dir/debian/control"
binaries=("$stage/usr/bin/velmora" "$stage"/usr/lib/*/velmora/plugins/*.so "$stage"/usr/lib/velmora/plugins/*.so)
existing=()
for f in "${binaries[@]}"; do [ -e "$f" ] && existing+=("-e$f"); done
shlibs=$(cd "$shlibs_dir" && dpkg-shlibdeps -O "${existing[@]}" | sed -n 's/^shlibs:Depends=//p')

installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SHLIBS@/$shlibs/" \
    -e "s/@INSTALLED_SIZE@/$installed_size/" packaging/debian/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/velmora_${version}_${arch}.deb
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0) \
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
