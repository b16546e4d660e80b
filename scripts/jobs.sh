# Sourced by demo.sh and test.sh: reads "-j N" (also -jN, --jobs N, --jobs=N)
# from the arguments into $jobs; the default is every core.
jobs=$(nproc)
while (($#)); do
  case "$1" in
    -j | --jobs) jobs="${2:?$1 needs a number}"; shift 2 ;;
    -j* ) jobs="${1#-j}"; shift ;;
    --jobs=*) jobs="${1#--jobs=}"; shift ;;
    -h | --help) echo "usage: bash $0 [-j N]   (N parallel jobs, default $(nproc))"; exit 0 ;;
    *) echo "$0: unknown argument '$1' (usage: bash $0 [-j N])" >&2; exit 2 ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: -j needs a positive number, got '$jobs'" >&2
  exit 2
fi
