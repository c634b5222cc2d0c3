#!/usr/bin/env bash
# terminal_services.sh KALRIX: the services on a real terminal (tmux, 100 x 30): the help
# pager over the screen and ESC giving the screen back, doscmd lending the
# terminal to the shell and taking it back, inkey and input$( reading keys,
# key redrawing the label line, the help key, system leaving with status 0 after
# an error.
set -u
kx=$1
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }
work=$(mktemp -d)
sock="kxsvc$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
tmux -L "$sock" new-session -d -x 100 -y 30 "TERM=xterm $kx; echo \$? > $work/status; sleep 30"
fail=0
screen() { tmux -L "$sock" capture-pane -p; }
# Waits up to 5 s for the screen to show a line matching $1.
expect() {
  for _ in $(seq 50); do screen | grep -q -- "$1" && return 0; sleep 0.1; done
  echo "not on the screen: $1"; screen; fail=1
}
keys() { tmux -L "$sock" send-keys "$@"; }

expect 'OK'
keys 'print "mark-before"' Enter
expect '^mark-before'
keys 'help "dir"' Enter
expect ' dir  1-29/'
screen | grep -q '^mark-before' && { echo "the pager does not cover the screen"; fail=1; }
keys Escape
expect '^mark-before'
sleep 0.3
screen | grep -q 'Spellings: dir' && { echo "the pager left text on the screen"; screen; fail=1; }
# The editor's help key pages the topic of the word at the cursor, and the
# line being typed is untouched afterwards.
keys 'print left$' Left Left Left 'C-\'
expect ' left(  1-'
keys Escape
expect '^print left\$$'
keys C-c
keys 'help "no-such-topic"' Enter
expect '^ヘルプに "no-such-topic" の項目はありません'
keys 'doscmd "echo from-the-shell"' Enter
expect '^from-the-shell'
keys x
expect '^OK'
screen | grep -q 'from-the-shell' && { echo "the window was not cleared after doscmd"; fail=1; }
# key redraws the label line at once.
keys 'key 1, "hello" + chr(13)' Enter
for _ in $(seq 50); do screen | tail -1 | grep -q 'hello' && break; sleep 0.1; done
screen | tail -1 | grep -q 'hello' || { echo "the label line does not show the new key"; screen | tail -1; fail=1; }
# inkey does not wait; input$( waits for its keys and shows none of them.
keys '10 n = 0 : print "ready"' Enter '20 k = inkey : n = n + 1 : if k = "" then 20' Enter
keys '30 s = input$(2) : print "got "; k; " and "; s; n > 1' Enter
keys 'run' Enter
expect '^ready'
sleep 0.2
keys z a b
expect '^got z and ab 1'
screen | grep -q '^ab' && { echo "input\$( echoed its keys"; fail=1; }
keys 'print 1/0' Enter
expect '0 で除算をしました'
keys 'system' Enter
for _ in $(seq 50); do [ -s "$work/status" ] && break; sleep 0.1; done
st=$(cat "$work/status" 2>/dev/null)
[ "$st" = 0 ] || { echo "system left with status '$st', expected 0"; fail=1; }
exit $fail
