#!/usr/bin/env bash
# sweep.sh SHIM GRIDPREP TABULON PICMAKE ZMTOOL: for every k, runs each tool
# with its k-th file system call failing with EIO, ENOSPC and EINTR (see
# fault_shim.cpp) and checks the outcome:
#   EINTR       the run is retried inside: exit 0, same console bytes and files;
#   EIO, ENOSPC the run fails with the error number for that failure (162, 101)
#               or the tool's own code for a file it cannot open; the input
#               files and an unrelated file are unchanged; output files
#               finished before the fault are whole, none after it exists, and
#               no stray file is left behind. picmake and zmtool write under a
#               temporary name, so their outputs are whole or missing
#               (picmake --extract file by file, a zmtool shapefile as one set).
# SWEEP_CONFIGS names the configurations (default: all); SWEEP_SHARD=I/N
# sweeps only the k with k mod N = I mod N, so that N tests side by side
# sweep every k of a long configuration between them.
# A sweep that makes fewer faulty runs than before proves less than before:
# each configuration must see at least the calls recorded in calls.txt
# beside this script (a missing shim or tool sees none).
set -u
if [ $# -ne 5 ]; then
  echo "usage: sweep.sh SHIM GRIDPREP TABULON PICMAKE ZMTOOL" >&2
  exit 2
fi
shim=$1 gridprep=$2 tabulon=$3 picmake=$4 zmtool=$5
recorded=$(dirname "$0")/calls.txt
for file in "$shim" "$recorded"; do
  [ -f "$file" ] && [ -r "$file" ] || { echo "FAIL: $file missing"; exit 1; }
done
for tool in "$gridprep" "$tabulon" "$picmake" "$zmtool"; do
  [ -x "$tool" ] || { echo "FAIL: $tool missing"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
runs=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The calls configuration $1 saw when its count was last recorded.
recorded_calls() {
  awk -v config="$1" '$1 == config { print $2; found = 1 } END { if (!found) print "" }' "$recorded"
}

# A map file for zmtool, made once and without faults.
mapdir="$scratch/map"
mkdir -p "$mapdir"
printf '45.5 10.25\r\n46 11\r\n\r\n-33.9 151.2\r\n-34 150\r\n' > "$mapdir/M.ZM1"
(cd "$mapdir" && "$gridprep" /2 m.zm1 > /dev/null) || { echo "FAIL: no map file for zmtool"; exit 1; }
# A PIC file of two pictures for picmake --extract.
printf 'P1\n8 2\n1 0 1 0 1 0 1 0\n0 1 0 1 0 1 0 1\n' > "$mapdir/I.PBM"
"$picmake" "$mapdir/FRAMES.PIC" "$mapdir/I.PBM" -p 16,4 "$mapdir/I.PBM" ||
  { echo "FAIL: no PIC file for picmake --extract"; exit 1; }

# Fills directory $1 with the inputs, the same for every configuration.
setup() {
  local dir=$1
  mkdir -p "$dir"
  printf 'left alone\r\n' > "$dir/OTHER.DAT"
  printf '45.5 10.25\r\n46 11\r\n\r\n-33.9 151.2\r\n-34 150\r\n' > "$dir/A.ZM1"
  printf '1 2\r\n3 4\r\n' > "$dir/B.ZM1"
  printf '60 -20\r\n\r\n61 -21\r\n62 -22\r\n' > "$dir/C.ZM1"
  printf 'a\r\nb.zm1 second\r\nc\r\n' > "$dir/RUN.LST"
  printf 'P1\n8 2\n1 0 1 0 1 0 1 0\n0 1 0 1 0 1 0 1\n' > "$dir/IMG.PBM"
  printf 'P2\n4 2\n255\n0 255 0 255\n255 0 255 0\n' > "$dir/IMG.PGM"
  cp "$mapdir/M.ZM2" "$dir/MAP.ZM2"
  cp "$mapdir/FRAMES.PIC" "$dir/FRAMES.PIC"
}

# Runs configuration $2 in directory $1 with the environment in the rest.
run_tool() {
  local dir=$1 config=$2
  shift 2
  local -a command
  case $config in
    zm0|zm2|zm3) command=("$gridprep" "/${config#zm}" a.zm1) ;;
    list0|list2|list3) command=("$gridprep" "/${config#list}" run.lst) ;;
    trig2|trig3) command=("$tabulon" "/${config#trig}") ;;
    pic) command=("$picmake" SHOW.PIC IMG.PBM -p 16,4 IMG.PGM) ;;
    extract) command=("$picmake" --extract FRAMES.PIC .) ;;
    export) command=("$zmtool" export MAP.ZM2 -o OUT.shp) ;;
    dump) command=("$zmtool" dump MAP.ZM2 -o BACK.ZM1) ;;
    table) command=("$zmtool" dump --text MAP.ZM2 -o TABLE.TXT) ;;
    check) command=("$zmtool" check --exact MAP.ZM2) ;;
    rawcheck) command=("$zmtool" check A.ZM1) ;;
    shape) command=("$zmtool" shape A.ZM1 --min-length 1 -o SHAPED.ZM3) ;;
    shapemap) command=("$zmtool" shape MAP.ZM2 --keep-points 4 -o SHAPED.ZM1) ;;
    plot) command=("$zmtool" plot MAP.ZM2 --size 64x48 -o PLOT.png) ;;
  esac
  (cd "$dir" && export "$@" LD_PRELOAD="$shim" &&
    exec "${command[@]}" > "$scratch/stdout" 2> /dev/null < /dev/null)
}

# What differs between the reference run's directory $ref and this run's
# $dir, in one look (one diff where a cmp of each file cost a process each,
# which was much of a sweep's time): a name in $differs is in both with
# other bytes, one in $missing only in the reference, one in $stray only
# here. Each list has a blank before and after every name.
compare_dirs() {
  differs=" " missing=" " stray=" "
  diff -q "$ref" "$dir" > "$scratch/diff"
  local line name
  while IFS= read -r line; do
    case $line in
      "Only in $ref: "*) missing+="${line#"Only in $ref: "} " ;;
      "Only in $dir: "*) stray+="${line#"Only in $dir: "} " ;;
      "Files $ref/"*" and $dir/"*" differ")
        name=${line#"Files $ref/"}
        differs+="${name%%" and $dir/"*} " ;;
      *) fail "$where: diff says: $line" ;;
    esac
  done < "$scratch/diff"
}

# Whether file $1 of this run is the reference run's to the byte, and
# whether it is there at all.
whole() { [[ $differs != *" $1 "* && $missing != *" $1 "* ]]; }
present() { [[ $missing != *" $1 "* ]]; }

# The output files of configuration $1, in the order they are finished.
outputs() {
  case $1 in
    zm?) echo "A.${1^^}" ;;
    list?) echo "A.ZM${1#list} B.ZM${1#list} C.ZM${1#list}" ;;
    trig?) echo "TRIG${1#trig}.BIN" ;;
    pic) echo "SHOW.PIC" ;;
    extract) echo "001.png 002.png pictures.txt" ;;
    # A shapefile is moved into place as one set: all of it or none.
    export) echo "OUT.shp OUT.shx OUT.dbf OUT.prj" ;;
    dump) echo "BACK.ZM1" ;;
    table) echo "TABLE.TXT" ;;
    shape) echo "SHAPED.ZM3" ;;
    shapemap) echo "SHAPED.ZM1" ;;
    plot) echo "PLOT.png" ;;
    check|rawcheck) echo "" ;;
  esac
}

# Exit codes besides the error number that say "cannot open" or "cannot write".
own_codes() {
  case $1 in
    zm?|list?) echo "3 4" ;;
    trig?) echo "2 3" ;;
    pic|extract) echo "1" ;;
    dump|table|check|rawcheck|export|shape|shapemap|plot) echo "1 3" ;;
  esac
}

shard=${SWEEP_SHARD:-1/1}
if ! [[ $shard =~ ^([0-9]+)/([1-9][0-9]*)$ ]] || [ "${BASH_REMATCH[1]}" -lt 1 ] ||
  [ "${BASH_REMATCH[1]}" -gt "${BASH_REMATCH[2]}" ]; then
  echo "FAIL: SWEEP_SHARD=$shard is not I/N with 1 <= I <= N"
  exit 1
fi
first=${BASH_REMATCH[1]} step=${BASH_REMATCH[2]}

all_configs="zm0 zm2 zm3 list0 list2 list3 trig2 trig3 pic extract dump table check rawcheck export
  shape shapemap plot"
template="$scratch/inputs"
setup "$template"
for config in ${SWEEP_CONFIGS:-$all_configs}; do
  ref="$scratch/ref-$config"
  cp -R "$template" "$ref"
  run_tool "$ref" "$config" FAULT_COUNT_FILE="$scratch/count"
  status=$?
  [ "$status" -eq 0 ] || fail "$config: reference run ended with $status"
  cp "$scratch/stdout" "$scratch/ref-stdout"
  calls=$(cat "$scratch/count" 2> /dev/null)
  calls=${calls:-0}
  floor=$(recorded_calls "$config")
  if [ -z "$floor" ]; then
    fail "$config: no count recorded in $recorded (this run saw $calls calls)"
  elif [ "$calls" -eq 0 ] || [ "$calls" -lt "$floor" ]; then
    fail "$config: $calls file system calls seen, $floor recorded (shim not loaded? a deliberate change records its count)"
  elif [ "$calls" -gt "$floor" ]; then
    echo "$config: $calls calls, more than the $floor recorded: record the new count"
  fi
  read -r -a files <<< "$(outputs "$config")"
  for ((k = first; k <= calls; k += step)); do
    for errno_name in EIO ENOSPC EINTR; do
      case $errno_name in EIO) number=5 expected=162 ;; ENOSPC) number=28 expected=101 ;; EINTR) number=4 expected=0 ;; esac
      dir="$scratch/run"
      rm -rf "$dir"
      cp -R "$template" "$dir"
      run_tool "$dir" "$config" FAULT_AT=$k FAULT_ERRNO=$number
      status=$?
      runs=$((runs + 1))
      where="$config, call $k of $calls fails with $errno_name"
      compare_dirs
      for input in OTHER.DAT A.ZM1 B.ZM1 C.ZM1 RUN.LST IMG.PBM IMG.PGM MAP.ZM2 FRAMES.PIC; do
        whole "$input" || fail "$where: $input changed"
      done
      [ "$stray" = " " ] || fail "$where: stray files:$stray"
      if [ "$expected" -eq 0 ]; then
        [ "$status" -eq 0 ] || fail "$where: exit $status, not retried"
        cmp -s "$scratch/stdout" "$scratch/ref-stdout" || fail "$where: console bytes differ"
        for file in "${files[@]}"; do
          whole "$file" || fail "$where: $file differs"
        done
        continue
      fi
      # GDAL gets past a failed read of a file it can do without (a
      # configuration or support file): such a run may end well, but only
      # with the whole output.
      if [ "$config" = export ] && [ "$status" -eq 0 ]; then
        for file in "${files[@]}"; do
          whole "$file" || fail "$where: exit 0 with $file not whole"
        done
        continue
      fi
      # A set moved into place as one is all there or all missing.
      if [ "$config" = export ]; then
        count=0
        for file in "${files[@]}"; do present "$file" && count=$((count + 1)); done
        [ "$count" -eq 0 ] || [ "$count" -eq "${#files[@]}" ] || fail "$where: part of the set"
      fi
      allowed=" $expected $(own_codes "$config") "
      [[ "$allowed" == *" $status "* ]] || fail "$where: exit $status (allowed:$allowed)"
      # The error line is written unless the write that failed was the last
      # console write, after which nothing more is written.
      if [ "$status" -eq "$expected" ] && [ "$config" != pic ] && [ "$config" != extract ] &&
        [ "$k" -lt "$calls" ]; then
        tail -c 40 "$scratch/stdout" | grep -q "Runtime error $expected at" ||
          fail "$where: no error line for $expected"
      fi
      # Whole files first, then at most the one being written, then none.
      state=whole
      for file in "${files[@]}"; do
        if [ "$state" = whole ]; then
          whole "$file" || state=broken
        elif present "$file"; then
          fail "$where: $file exists after an unfinished file"
        fi
      done
      # These tools write under a temporary name: never a part of a file.
      case $config in pic | extract | export | dump | table | shape | shapemap | plot)
        for file in "${files[@]}"; do
          if present "$file"; then whole "$file" || fail "$where: a half-written $file"; fi
        done ;;
      esac
    done
  done
  echo "$config: calls $first to $calls in steps of $step, each failed with EIO, ENOSPC and EINTR"
done
echo "$runs faulty runs, $failures failures"
[ "$failures" -eq 0 ]
