# Cross-builds Kelvaro for Windows against the cached libraries, and makes the
# programs' folder, the installer and the zip. Sourced by ./package windows
# and ./test windows after libraries.sh.

windows_build=build-windows
windows_objdump=x86_64-w64-mingw32-objdump
# Where the DLLs that the programs load are looked for, in this order.
windows_dll_path() {
  echo "$windows_prefix/bin" /usr/x86_64-w64-mingw32/lib \
    /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/bin
}

configure_kelvaro_windows() {
  PKG_CONFIG_LIBDIR="$windows_prefix/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR=/ \
  # -O2 as on Linux: at -O3 g++ 12 warns falsely inside std::string (-Wrestrict).
  cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" -DCMAKE_PREFIX_PATH="$windows_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
    -DCMAKE_INSTALL_PREFIX="$PWD/$windows_build/deploy/Kelvaro" >/dev/null
}

# The DLLs a program or DLL names, as objdump reads its import table.
imported_dlls() {
  "$windows_objdump" -p "$1" | awk '/DLL Name:/ { print $3 }'
}

# Windows matches DLL names without regard to case ("LIBPQ.dll" is libpq.dll).
dll_in() {
  find "$1" -maxdepth 1 -iname "$2" -print -quit 2>/dev/null | grep .
}

find_dll() {
  local name=$1 dir
  for dir in $(windows_dll_path); do
    dll_in "$dir" "$name" && return 0
  done
  return 1
}

# Copies into the folder every DLL that its programs and plugins load, and
# nothing more: those found in none of our places are Windows' own.
copy_needed_dlls() {
  local folder=$1 todo=() file dll found
  mapfile -t todo < <(find "$folder" -name '*.exe' -o -name '*.dll')
  while [ ${#todo[@]} -gt 0 ]; do
    file=${todo[0]}; todo=("${todo[@]:1}")
    for dll in $(imported_dlls "$file"); do
      dll_in "$folder" "$dll" >/dev/null && continue
      found=$(find_dll "$dll") || continue
      cp "$found" "$folder/"
      todo+=("$folder/$(basename "$found")")
    done
  done
}

deploy_kelvaro_windows() {
  local folder="$windows_build/deploy/Kelvaro"
  rm -rf "$windows_build/deploy"
  cmake --install "$windows_build" >/dev/null
  # The platform, the native style and the pictures' formats.
  local plugin
  for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll \
                imageformats/qjpeg.dll imageformats/qico.dll; do
    mkdir -p "$folder/$(dirname "$plugin")"
    cp "$windows_prefix/plugins/$plugin" "$folder/$plugin"
  done
  copy_needed_dlls "$folder"
}

windows_version() {
  sed -n 's/^project(Kelvaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

package_kelvaro_windows() {
  local version folder="$windows_build/deploy/Kelvaro"
  version=$(windows_version)
  # The uninstaller removes exactly the files installed, listed here.
  (cd "$folder" && find . -type f | sed 's|^\./||; s|/|\\|g; s|^|Delete "$INSTDIR\\|; s|$|"|' \
   && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|RMDir "$INSTDIR\\|; s|$|"|') \
    > "$windows_build/uninstall_files.nsh"
  makensis -V2 -DVERSION="$version" -DDEPLOY="$PWD/$folder" \
    -DFILE_LIST="$PWD/$windows_build/uninstall_files.nsh" \
    -DOUTFILE="$PWD/$windows_build/Kelvaro-$version-setup.exe" packaging/windows/kelvaro.nsi
  rm -f "$windows_build/Kelvaro-$version-windows-x64.zip"
  (cd "$windows_build/deploy" && cmake -E tar cf "../Kelvaro-$version-windows-x64.zip" --format=zip Kelvaro)
  echo "Written: $windows_build/Kelvaro-$version-setup.exe and $windows_build/Kelvaro-$version-windows-x64.zip"
}

# The functions a program imports by name from the DLL given, one a line.
imported_functions() {  # program dll
  "$windows_objdump" -p "$1" | awk -v dll="$2" '
    /DLL Name:/ { inside = tolower($3) == tolower(dll); next }
    NF == 0 { inside = 0 }
    inside && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }'
}

# The functions that docs/windows.md reviews for the DLL given: the first
# cell of each row of the table under its "### <dll>" heading.
reviewed_functions() {  # dll
  awk -v dll="$1" '
    /^#/ { inside = /^### / && tolower($2) == tolower(dll); next }
    inside && /^\| `/ { split($0, cell, "`"); print cell[2] }' docs/windows.md
}

# Windows' old C runtime and KERNEL32 differ from what Wine forgives and from
# the newer UCRT's documentation, so a new import must be looked at before it
# lands: every one the programs take from them is reviewed in docs/windows.md.
check_windows_imports() {
  local folder="$windows_build/deploy/Kelvaro" status=0 program dll name
  for program in "$folder/Kelvaro_EN.exe" "$folder/Kelvaro_SP.exe"; do
    for dll in msvcrt.dll KERNEL32.dll; do
      for name in $(imported_functions "$program" "$dll" | sort -u); do
        reviewed_functions "$dll" | grep -qxF "$name" && continue
        echo "$(basename "$program") imports $name from $dll, which docs/windows.md does not review" >&2
        status=1
      done
    done
  done
  [ $status = 0 ] && echo "imports: every msvcrt.dll and KERNEL32.dll import is reviewed in docs/windows.md"
  return $status
}
