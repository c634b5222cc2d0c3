# Sourced by the source-check tests, which define fixture, check and fail and
# keep the check's output in $work/out. planted_cases FILE FORMAT PATTERN reads
# one planted line per input line; for each, a fresh fixture gets FILE written
# by printf FORMAT with the line, and the check must fail with a line of its
# output matching PATTERN.
planted_cases() {
  local file=$1 format=$2 pattern=$3 planted
  while IFS= read -r planted; do
    fixture
    printf "$format" "$planted" > "$file"
    if check "$work/src"; then
      fail "passed: $planted"
    elif ! grep -q "$pattern" "$work/out"; then
      cat "$work/out"; fail "not named: $planted"
    fi
  done
}
