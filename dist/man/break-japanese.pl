#!/usr/bin/perl
# Marks where a line may break in Japanese text of a man page: troff breaks lines only at spaces, and Japanese
# writes none, so every place between two characters where Japanese typesetting allows a break gets groff's
# zero-width break point "\:" (never before closing punctuation or small kana, never after opening brackets).
# Request lines (".SH", ".TP" ...) get no break points. Characters that the man writer spelt as "\[uXXXX]" are
# written as themselves first (man's preconv reads UTF-8), so that they can be told apart. Reads a man page on
# stdin, writes it to stdout.
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

my $cjk = qr/[\x{3000}-\x{30FF}\x{3400}-\x{9FFF}\x{F900}-\x{FAFF}\x{FF00}-\x{FFEF}]/;
my $no_break_before = qr/[、。，．・：；？！）」』】〕〉》ー々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ),.:;!?\]\s\\]/;
my $no_break_after = qr/[（「『【〔〈《(\[\s\\]/;

while (my $line = <STDIN>) {
  $line =~ s/\\\[u([0-9A-F]{4,6})\]/chr(hex($1))/ge;
  if ($line !~ /^[.']/) {
    $line =~ s/(?<=(.))(?=(.))/
      my ($a, $b) = ($1, $2);
      (($a =~ $cjk || $b =~ $cjk) && $b !~ $no_break_before && $a !~ $no_break_after) ? '\\:' : ''
    /ge;
  }
  print $line;
}
