#!/usr/bin/env bash
# A throwaway CUPS print server on 127.0.0.1 with one queue that turns every job into a
# PDF (the cups-pdf backend), for the tests that print through a real queue.
#   scripts/cups-test-server.sh start DIR   makes the server's folders and settings in DIR,
#                                           starts cupsd, adds the queue and prints the
#                                           value for ZUR_TEST_CUPS:
#                                             SERVER,QUEUE,FOLDER
#                                           (SERVER for CUPS_SERVER, the queue's name, the
#                                           folder where its PDFs appear)
#   scripts/cups-test-server.sh stop DIR    stops that server and removes DIR
# The server listens on 127.0.0.1 only, on a free port, with its own configuration,
# spool, logs and state in DIR; the system's print server, if any, is not touched.
# cups-pdf reads its settings only from /etc/cups, so the queue's settings are the file
# /etc/cups/cups-pdf-<instance>.conf, removed again by stop. cupsd must run as root for
# the backend to run (it is installed for root only): the script uses sudo when it is not
# run as root.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -n "$0" "$@"
fi

queue=ZurPDF
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
for need in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lpstat /usr/lib/cups/backend/cups-pdf "$ppd"; do
  if [ ! -e "$need" ]; then
    echo "cups-test-server: $need is missing (install cups, cups-client and printer-driver-cups-pdf)" >&2
    exit 1
  fi
done

stop_server() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    # Only the cupsd this script started in DIR.
    if [ -n "$pid" ] && grep -qs -- "$dir/conf/cupsd.conf" "/proc/$pid/cmdline"; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  if [ -f "$dir/instance" ]; then
    rm -f "/etc/cups/cups-pdf-$(cat "$dir/instance").conf"
  fi
}

case "$command" in
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    mkdir -p "$dir/conf/ppd" "$dir/spool/tmp" "$dir/log" "$dir/cache" "$dir/state" "$dir/pdf"
    # The filters run as lp; the PDFs belong to whoever printed them.
    chmod 755 "$dir"
    chmod 1777 "$dir/pdf"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
    instance="zurtest$port"
    echo "$instance" > "$dir/instance"
    cat > "$dir/conf/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
Listen $dir/cups.sock
ServerName 127.0.0.1
LogLevel warn
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat > "$dir/conf/cups-files.conf" <<EOF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
User lp
Group lp
FileDevice No
EOF
    # Label 1: each PDF is named after the job's title with "-job_N" added.
    printf 'Out %s\nAnonDirName %s\nLabel 1\n' "$dir/pdf" "$dir/pdf" > "/etc/cups/cups-pdf-$instance.conf"
    setsid /usr/sbin/cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" \
      >"$dir/log/cupsd.out" 2>&1 </dev/null &
    echo $! > "$dir/cupsd.pid"
    running=""
    for _ in $(seq 1 300); do
      if LC_ALL=C lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q "scheduler is running"; then
        running=1
        break
      fi
      sleep 0.1
    done
    if [ -z "$running" ]; then
      cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
      stop_server
      echo "cups-test-server: cupsd did not start" >&2
      exit 1
    fi
    # poppler's pdftops keeps the text as text, so that the PDF cups-pdf writes can be read.
    if ! lpadmin -h "127.0.0.1:$port" -p "$queue" -v "cups-pdf:/$instance" -P "$ppd" \
      -o pdftops-renderer-default=pdftops -E 2>"$dir/log/lpadmin.out"; then
      cat "$dir/log/lpadmin.out" >&2
      stop_server
      exit 1
    fi
    echo "127.0.0.1:$port,$queue,$dir/pdf"
    ;;
  stop)
    if [ -d "$dir" ]; then
      dir=$(cd "$dir" && pwd)
      stop_server
      rm -rf "$dir"
    fi
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
