# Pictures of the volume, drive and partition pages; sourced by take-screenshots.sh (which sets
# $out, $demo and shot). The partition pictures search copies of the demo disk whose first
# sector (the partition table) is wiped; the large copy keeps the search running for a while.
disks=$(realpath -m "$out/disks")
mkdir -p "$disks"
wiped=$disks/demo-wiped.img
big=$disks/demo-wiped-64G.img
cp --sparse=always "$demo" "$wiped"
dd if=/dev/zero of="$wiped" bs=512 count=1 conv=notrunc status=none
cp --sparse=always "$wiped" "$big"
truncate -s 64G "$big"
fifo=$disks/not-a-disk
[ -p "$fifo" ] || mkfifo "$fifo"

shot quenmark quenmark-volumes-list-en.png English volumes
shot quenmark quenmark-drives-list-en.png English drives
# A disk that cannot be opened is named below the list.
TARNWELL_DISKS=$TARNWELL_DISKS:$fifo shot quenmark quenmark-volumes-refused-en.png English volumes
TARNWELL_DISKS=$big shot pellbrook pellbrook-partition-search-en.png English partition-search
TARNWELL_DISKS=$wiped shot pellbrook pellbrook-partition-result-en.png English partition-result
TARNWELL_DISKS=$wiped shot pellbrook pellbrook-partition-question-en.png English partition-result partition-repair-question
