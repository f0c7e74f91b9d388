#!/bin/sh
# The station against the simulated TNC and BBS, in the terminal.
# Usage: tools/demo.sh [builddir]   (make demo builds first, then calls this)
#
# Prepares ./demo/ afresh (KVT.CNF naming the simulator's pseudo-terminal,
# KVT.DAT calling within the next minute, KVT.HLP, one queued message),
# starts tncsim in the background and kvt in the foreground; the simulator
# stops when kvt ends.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
KVT="$BUILD/kvt"
SIM="$BUILD/tools/tncsim/tncsim"
if [ ! -x "$KVT" ] || [ ! -x "$SIM" ]; then
  echo "demo: $KVT or $SIM missing; run 'make demo' to build them" >&2
  exit 1
fi
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "demo: needs a terminal (at least 80x25)" >&2
  exit 1
fi
size=$(stty size 2>/dev/null || echo "25 80")
rows=${size% *}
cols=${size#* }
if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
  echo "demo: the terminal is ${cols}x${rows}; the station needs 80x25. Enlarge it and retry." >&2
  exit 1
fi

BBS=IW2BSR
NODE=IR2UFV
MYCALL=IW2DEM
DEMO="$ROOT/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO"
cd "$DEMO"

# Text files of the station end their lines with CR LF.
crlf() { for l in "$@"; do printf '%s\r\n' "$l"; done; }
# The profile of a BBS kind: its "S" line and, for FBB, the "P" line too.
profile() { "$SIM" --print-profile --kind "$1" --bbs "$BBS" | while IFS= read -r l; do crlf "$l"; done; }

{
  crlf "C./tnc:9600,N,8,1" "H TNC=K BEEP=N MYCALL=$MYCALL"
  profile fbb
  profile pbbs
  crlf "* fine"
} > KVT.CNF

# The call: the next whole minute, or the one after when it is too close to
# start the station in time. Window 00-24: every hour of the day.
now=$(date +%s)
at=$(( (now / 60 + 1) * 60 ))
[ $((at - now)) -lt 15 ] && at=$((at + 60))
minute=$(date -d "@$at" +%M)
call_at=$(date -d "@$at" +%H:%M)
printf '%-8s%-8s%s00%-8s0024\r\n' "$BBS" "$NODE" "$minute" "FBB" > KVT.DAT
crlf "* fine" >> KVT.DAT

crlf " KVT - stazione automatica di inoltro messaggi packet" \
     " Tasti: H aiuto, L lista del giorno, I richieste file, M nuovo messaggio," \
     "        frecce su/giu' scelta della BBS, + e - minuto della chiamata," \
     "        ESC fine del programma (la tabella del traffico va in KVT.CAN)." \
     " Alla sua ora la stazione chiama la BBS, consegna messaggi e file, scarica" \
     " i file richiesti, legge la lista e ogni messaggio nuovo, poi saluta." \
     "I I: richieste di trasferimento file per la BBS scelta." \
     "I Rispondere D (download, dalla BBS) o U (upload, verso la BBS), poi un" \
     "I file per riga: nome alla BBS, uno spazio, nome locale. RETURN per finire." \
     "I La lista vale per la prossima chiamata e viene cancellata quando servita." \
     "L L: lista dei messaggi di un giorno (data gg/mm/aa, RETURN per oggi)." \
     "L Pagina su/giu', Home, Fine per muoversi; RETURN legge il messaggio," \
     "L Ins lo stampa, Canc lo cancella. ESC torna allo schermo principale." \
     "E ESC: fine del programma. Se una chiamata e' in corso il TNC viene" \
     "E riportato in comando e scollegato; la tabella del traffico va in KVT.CAN." \
     "M M: nuovo messaggio per la BBS scelta: destinatario, oggetto, privato o" \
     "M bollettino, BBS di destinazione, poi il testo. Una riga che comincia con" \
     "M il punto chiude il testo. Il messaggio parte alla prossima chiamata." \
     "+ +: sposta la prossima chiamata un minuto piu' tardi (stessa ora)." \
     "- -: sposta la prossima chiamata un minuto prima (stessa ora)." \
     "F Frecce su e giu': scelgono la voce successiva o precedente di KVT.DAT;" \
     "F la riga in basso mostra BBS, software, nodo e ora della chiamata." \
     "* fine" > KVT.HLP

# One message already composed and queued for the BBS: record 1 of KVT.MES
# (last number 2, batch closed, schedule entry 1), the header of message 2,
# its text in MSG2.DAT and its number in the queue MFIW2BSR.
zeros() { head -c "$1" /dev/zero; }
{
  printf '%65s' ''                       # text fields, blank in record 1
  printf '\000\000\000\100'              # lastNumber 2.0 (IEEE single, little-endian)
  printf '%6s0' ''                       # size blank, dirtyFlag "0"
  printf '\000\000\001\000'              # transferCount 0, scheduleIndex 1
  zeros 48
  printf ' B %-8s%-8s%-8s%-8s%-5s%-25s' "$MYCALL" "ALL" "@ITA" "$(date +%d/%m/%y)" \
         "$(date +%H:%M)" "Saluti dalla demo di KVT"
  printf '\000\000\000\100'              # number 2.0
  printf '%6s0' '3'
  printf '\000\000\001\000'
  zeros 48
} > KVT.MES
crlf "Messaggio di prova scritto dalla demo." \
     "La stazione lo consegna alla BBS nella prima chiamata." \
     "73 de $MYCALL" > MSG2.DAT
printf ' 2 \r\n' > "MF$BBS"

"$SIM" --link ./tnc --kind fbb --bbs "$BBS" --node "$NODE" --rate 20 --cps 150 \
       --connect-delay 1500 --log tncsim.log --rx-log tncsim-rx.log \
       --received received > tncsim.out 2> tncsim.err &
SIM_PID=$!
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT INT TERM HUP

tries=0
while [ ! -e tnc ]; do
  tries=$((tries + 1))
  if [ $tries -gt 50 ] || ! kill -0 "$SIM_PID" 2>/dev/null; then
    echo "demo: the simulator did not start:" >&2
    cat tncsim.err >&2
    exit 1
  fi
  sleep 0.1
done

echo "KVT demo in $DEMO: the station calls $BBS via $NODE at $call_at."
echo "Press L to read what arrived, H for help, Esc to end."
sleep 2
"$KVT" || true
echo "Demo finished. Files in $DEMO (KVT.LOG, KVT.MES, MSG*.DAT, received/)."
