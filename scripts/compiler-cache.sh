# Sourced by the scripts that compile (build, fuzz, make-setup); ROOT is the checkout.
# The compiler cache lives in the user's cache folder (ccache's own default, or CCACHE_DIR), not
# in the checkout, so a fresh clone on a machine that built the project before compiles from it;
# paths below the checkout are hashed relative to it, so every clone shares the entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
