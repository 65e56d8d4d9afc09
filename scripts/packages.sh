# Installs the Debian packages the build, the tests and the program need,
# only those missing, so a second run costs nothing. Sourced by ./run and ./test.

kelvaro_packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libsqlite3-dev libxlsxwriter-dev
  qt6-multimedia-dev  # the HIGH alarm's sound
  zlib1g-dev  # libxlsxwriter-dev links -lz without depending on it
  python3-openpyxl  # the tests read exported workbooks back with it
  sqlite3  # a site test dumps a store and reloads it with SQLite's shell
  libpq-dev  # the site: libpq reaches its server
  libsodium-dev  # the supervisor's PIN: Argon2id hashes
  libcsv-dev  # the people file of a console without a site
  postgresql-15  # the site tests and the bench run a server of their own
  dpkg-dev file  # the package's dependencies: CPack runs file and dpkg-shlibdeps
  lintian desktop-file-utils appstream  # the package test checks the .deb, its desktop entries and AppStream file
  clang libclang-rt-14-dev  # the fuzz targets: clang and its libFuzzer runtime
)

# Another install (unattended-upgrades, a second ./test) may hold the
# package manager: wait for it, up to 10 minutes, rather than fail.
# DPkg::Lock::Timeout is apt-get's own wait for dpkg's lock; for the lock
# of the package lists (update) and of the downloaded archives (install)
# apt-get has none, and says so in the user's language, so it is run
# again while /proc/locks shows one of them held.
kelvaro_lock_wait=600
kelvaro_apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)

# True while some process holds one of apt's locks. /proc/locks names a
# lock by its file's device (major:minor, in hex) and inode.
kelvaro_apt_locked() {
  local lock dev inode id
  for lock in "${kelvaro_apt_locks[@]}"; do
    read -r dev inode < <(stat -L -c '%d %i' "$lock" 2>/dev/null) || continue
    printf -v id '%02x:%02x:%d' $(( (dev >> 8) & 0xfff )) $(( (dev & 0xff) | ((dev >> 12) & 0xfff00) )) "$inode"
    grep -q " $id " /proc/locks && return 0
  done
  return 1
}

# apt-get, waiting for another install whichever lock it holds.
kelvaro_apt_get() {
  local waited=0
  until "${as_root[@]}" apt-get -o DPkg::Lock::Timeout="$kelvaro_lock_wait" "$@"; do
    kelvaro_apt_locked || return 1
    while kelvaro_apt_locked; do
      [ "$waited" -lt "$kelvaro_lock_wait" ] || return 1
      sleep 2
      waited=$((waited + 2))
    done
  done
}

ensure_packages() {
  local missing=()
  local package
  for package in "${kelvaro_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  echo "Installing: ${missing[*]}"
  echo "(If another install holds the package manager, this waits for it, up to 10 minutes.)"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet.
  kelvaro_apt_get install -y --no-install-recommends "${missing[@]}" \
    || { kelvaro_apt_get update && \
         kelvaro_apt_get install -y --no-install-recommends "${missing[@]}"; }
}

build_kelvaro() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
}
