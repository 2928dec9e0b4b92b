# Sourced by the GDB session scripts.
# gdb_server_port SERVER_LOG: the port calcsim's GDB server listens on, once
# its log names it; nothing after 10 s without it.
gdb_server_port() {
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/.*GDB server on 127\.0\.0\.1:\([0-9]*\);.*/\1/p' "$1")
    [ -n "$port" ] && break
    sleep 0.1
  done
  echo "$port"
}
