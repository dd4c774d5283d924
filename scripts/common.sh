# Shared by the scripts beside it; not run by itself.

project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# One folder for each user, which every clone and worktree shares. cmake/Dependencies.cmake looks in the same place.
dependencies=${ZINDLE_DEPENDENCIES:-${XDG_CACHE_HOME:-$HOME/.cache}/zindle-build}

pinned() {
  sed -n "s/^set(ZINDLE_$1_VERSION \(.*\))$/\1/p" "$project/cmake/Versions.cmake"
}

# The release build that the measuring scripts build and run: the release preset's, or a folder configured already
# that ZINDLE_RELEASE_BUILD names.
release_build=${ZINDLE_RELEASE_BUILD:-$project/build/release}

# build_release TARGET...: builds what a measurement runs, on three jobs.
build_release() {
  [[ -n ${ZINDLE_RELEASE_BUILD:-} ]] || cmake --preset release >/dev/null
  cmake --build "$release_build" --target "$@" -- -j3
}

# measured COMMAND [ARG...]: runs a measurement, and every program it starts, on the cores that ZINDLE_MEASURE_CORES
# lists for taskset (e.g. 11-14), so that builds and other work kept off those cores do not disturb it.
measured() {
  if [[ -n ${ZINDLE_MEASURE_CORES:-} ]]; then
    taskset -c "$ZINDLE_MEASURE_CORES" "$@"
  else
    "$@"
  fi
}
