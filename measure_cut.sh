#!/bin/bash
B=/work/wt/noisefix/build/bin
opts=$1; shift
coproc BOX { exec $B/cobaltine-box "$opts"; }
read -r pts <&"${BOX[0]}"
coproc PROXY { exec $B/cobaltine-noise-proxy --box "$pts" --log /tmp/nfm/faults.log --seed 1 'cut,at=100,dir=to_program,ms=forever'; }
read -r ppts <&"${PROXY[0]}"
start=$(date +%s.%N)
COBALTINE_COM1=none COBALTINE_COM2=none COBALTINE_LOCK_DIR=/tmp/nfm $B/cobaltine "$@" --port "$ppts" -q >/dev/null 2>/tmp/nfm/err.txt
st=$?
end=$(date +%s.%N)
kill $PROXY_PID $BOX_PID; wait 2>/dev/null
echo "$(echo "$end - $start" | bc) s, exit $st, $(tail -c 120 /tmp/nfm/err.txt | tr '\n' ' ')"
