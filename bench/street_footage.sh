# Shared by the benchmarks on real camera footage; expects $work.
# Sets $footage: $FOOTAGE when given, else OpenCV's street clip (vtest.avi)
# taken from Debian's opencv-doc package.
footage=${FOOTAGE:-}
if [[ -z $footage ]]; then
  (cd "$work" && apt-get download opencv-doc >/dev/null &&
    dpkg-deb --fsys-tarfile opencv-doc_*.deb | tar -x ./usr/share/doc/opencv-doc/examples/data/vtest.avi &&
    rm opencv-doc_*.deb)
  footage="$work/usr/share/doc/opencv-doc/examples/data/vtest.avi"
fi
