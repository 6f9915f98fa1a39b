#!/usr/bin/env bash
# Makes the test certificates in the folder given as $1: two authorities (ca, otherca), a server
# certificate for 127.0.0.1 signed by ca (good), one that expired (expired), one for another host
# (wronghost), and both authorities in DER form (ca.der, otherca.der) for pinning.
set -euo pipefail
cd "$1"
quiet() { "$@" >/dev/null 2>&1; }

for authority in ca otherca; do
  quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$authority.key" -out "$authority.pem" \
    -days 30 -subj "/CN=Quillfen test $authority"
done
openssl x509 -in ca.pem -outform DER -out ca.der
openssl x509 -in otherca.pem -outform DER -out otherca.der

issue() { # name, subject alternative name, start date, end date
  quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1"
  cat > "$1.ext" <<EXT
subjectAltName=$2
basicConstraints=CA:FALSE
EXT
  mkdir -p "ca-db-$1"
  : > "ca-db-$1/index.txt"
  cat > "$1.cnf" <<CNF
[ca]
default_ca=test
[test]
database=ca-db-$1/index.txt
new_certs_dir=ca-db-$1
certificate=ca.pem
private_key=ca.key
default_md=sha256
policy=anything
serial=ca-db-$1/serial
[anything]
commonName=supplied
CNF
  echo 01 > "ca-db-$1/serial"
  quiet openssl ca -batch -config "$1.cnf" -in "$1.csr" -out "$1.pem" -extfile "$1.ext" \
    -startdate "$3" -enddate "$4" -notext
}

issue good "IP:127.0.0.1,DNS:localhost" 20200101000000Z 20991231000000Z
issue expired "IP:127.0.0.1,DNS:localhost" 20200101000000Z 20200201000000Z
issue wronghost "DNS:elsewhere.example" 20200101000000Z 20991231000000Z
