# Shared by the scripts beside it; not run by itself.

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# One folder for each user, which every clone and worktree shares. cmake/Dependencies.cmake looks in the same place.
dependencies=${ZINDLE_DEPENDENCIES:-${XDG_CACHE_HOME:-$HOME/.cache}/zindle-build}

pinned() {
  sed -n "s/^set(ZINDLE_$1_VERSION \(.*\))$/\1/p" "$project/cmake/Versions.cmake"
}
