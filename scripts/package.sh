#!/usr/bin/env bash
# Builds Tavrin's Debian package and checks it without installing it:
#   bash scripts/package.sh    -> build-package/tavrin_VERSION_ARCH.deb, whose path alone goes to stdout
# The build is a release build of its own in build-package/ (or $TAVRIN_PACKAGE_DIR), with Debian's compiler
# flags (dpkg-buildflags: hardening) and without tests or benchmarks, installed to /usr and packed by CPack, whose
# Depends dpkg-shlibdeps computes from the binaries. The checks: the package holds every file a user needs, the
# copyright file names every package it depends on or recommends, the desktop entry and the AppStream metadata
# validate, and lintian reports no error. scripts/test-package.sh then installs it and tries it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAVRIN_PACKAGE_DIR:-$top/build-package}"
bash "$top/scripts/setup-deps.sh" --package

# Debian's flags for a package, hardening included; the build type adds -DNDEBUG, as the release build has it.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# A configure of another kind (an older layout, other flags) is not reused: the package is built from scratch.
rm -rf "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF -DTAVRIN_REQUIRE_DIST_TOOLS=ON \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" >&2
(cd "$build" && cpack -G DEB >&2)
deb="$(ls "$build"/tavrin_*.deb)"

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# The files a user needs, each where Debian looks for it.
contents="$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')"
for f in /usr/bin/tavrin /usr/bin/tavrin-find /usr/bin/tavrin-index \
  /usr/share/locale/ja/LC_MESSAGES/tavrin-find.mo \
  /usr/share/applications/tavrin.desktop \
  /usr/share/icons/hicolor/scalable/apps/tavrin.svg \
  /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/tavrin.png \
  /usr/share/metainfo/example.tavrin.Tavrin.metainfo.xml \
  /usr/share/man/man1/{tavrin,tavrin-find,tavrin-index}.1.gz /usr/share/man/ja/man1/{tavrin,tavrin-find,tavrin-index}.1.gz \
  /usr/share/bash-completion/completions/tavrin-find \
  /usr/lib/systemd/system/{tavrin-index-worker,tavrin-index-crawl}.service /usr/share/doc/tavrin/examples/index.env.example \
  /usr/share/doc/tavrin/copyright /usr/share/doc/tavrin/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "$f is missing from $deb"
done
# Nothing outside /usr, and nothing the program would write into.
if grep -v '^/usr' <<<"$contents" | grep -v '^/$' | grep -q .; then fail "files outside /usr: $(grep -v '^/usr' <<<"$contents")"; fi

# Depends and Recommends as dpkg-shlibdeps and packaging.cmake made them; every package named there has its licence
# in the copyright file.
depends="$(dpkg-deb --field "$deb" Depends)"
recommends="$(dpkg-deb --field "$deb" Recommends)"
[ -n "$depends" ] || fail "no Depends computed"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt Widgets: $depends"
# libpq is loaded at run time, not linked: it is named in packaging.cmake, and no binary may link it again.
grep -q 'libpq5' <<<"$depends" || fail "Depends lacks libpq5: $depends"
for b in tavrin tavrin-find tavrin-index; do
  if readelf -d "$build/app/$b" | grep NEEDED | grep -q 'libpq\.'; then fail "$b links libpq, which is to load only when a server is used"; fi
done
grep -q 'fonts-' <<<"$recommends" || fail "Recommends lacks the fonts: $recommends"
copyright="$top/dist/copyright"
for p in $(tr ',|' '\n\n' <<<"$depends, $recommends" | sed 's/(.*)//; s/ //g' | grep .); do
  awk -v p="$p" '$1 == p { found = 1 } END { exit !found }' "$copyright" || fail "dist/copyright does not name $p, a package that $deb depends on or recommends"
done

# Every option that tavrin-find's help names is told of in both man pages and offered by the completion, so that
# none of them falls behind the program.
options="$("$build/app/tavrin-find" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u)"
[ -n "$options" ] || fail "tavrin-find --help names no option"
for option in $options; do
  for f in dist/man/tavrin-find.1.md dist/man/tavrin-find.ja.1.md dist/completion/tavrin-find; do
    grep -qE -- "(^|[^a-zA-Z-])$option([^a-zA-Z-]|\$)" "$top/$f" || fail "$f does not name $option, which tavrin-find --help does"
  done
done
# The same for tavrin-index and its two man pages.
options="$("$build/app/tavrin-index" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u)"
[ -n "$options" ] || fail "tavrin-index --help names no option"
for option in $options; do
  for f in dist/man/tavrin-index.1.md dist/man/tavrin-index.ja.1.md; do
    grep -qE -- "(^|[^a-zA-Z-])$option([^a-zA-Z-]|\$)" "$top/$f" || fail "$f does not name $option, which tavrin-index --help does"
  done
done

# The desktop entry and the metadata, as installed (the tree lets appstreamcli match the metadata, the desktop
# entry and the icons); no network: the web addresses are not fetched.
tree="$build/tree"
rm -rf "$tree"
dpkg-deb --extract "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/tavrin.desktop" >&2
appstreamcli validate --no-net "$tree/usr/share/metainfo/example.tavrin.Tavrin.metainfo.xml" >&2
appstreamcli validate-tree --no-net "$tree" >&2
# Each man page renders without a warning from groff (lintian looks at them the same way).
for page in "$tree"/usr/share/man/man1/*.1.gz "$tree"/usr/share/man/ja/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

# lintian: no error. The warnings and notes left are written out for the log (README.md, "Install", says why).
lintian_out="$(lintian --display-level '>=info' "$deb" || true)"
[ -z "$lintian_out" ] || printf '%s\n' "$lintian_out" >&2
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi
echo "$deb"
