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
