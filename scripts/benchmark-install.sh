#!/usr/bin/env bash
# The install folder that `make benchmark` starts the program through: the bundle as the current build's
# folder, its launcher at the top and the state file naming it, as the setup lays them out (unsigned).
# Prints the folder's program inside the build folder.
set -euo pipefail
bundle=$1 folder=$2 names=$3
read -r build prefix state launcher < <(python3 -c "
import sys; sys.path.insert(0, sys.argv[1]); import shared_names as n
print(n.FILE_VERSION, n.BUILD_FOLDER_PREFIX, n.INSTALL_STATE_FILE_NAME, n.LAUNCHER_FOLDER_NAME)" "$names")
rm -rf "$folder"
mkdir -p "$folder"
cp -r "$bundle" "$folder/$prefix$build"
cp "$bundle/$launcher/TORQUENIX.exe" "$folder/TORQUENIX.exe"
printf 'current %s\nfailed-starts 0\npassed yes\n' "$build" > "$folder/$state"
echo "$folder/$prefix$build/TORQUENIX.exe"
