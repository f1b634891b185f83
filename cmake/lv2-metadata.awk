# Corrects the plug-in description that JUCE 7 writes into the LV2 bundle. Run on each of the
# bundle's .ttl files: `awk -v marker='# ...' -f lv2-metadata.awk file.ttl > fixed.ttl`.
#
# Faults in what hosts read:
# 1. Audio ports of buses that are disabled by default (the sidechain) are marked
#    lv2:connectionOptional, but the plug-in copies every audio input it declares in each run(),
#    so a host that leaves them unconnected would make it read through a null pointer. They are
#    published as required; hosts then connect them (an unused sidechain gets silence).
# 2. The scale points of discrete parameters are written as fractions of the range (0, 1/3,
#    2/3, 1), while patch:Set values are read in the parameter's own unit (the index of a
#    choice). Each scale point becomes minimum + fraction x (maximum - minimum), rounded to the
#    whole step it names.
#
# Statements outside the LV2 schemas (what sord_validate reports):
# 3. lv2:portProperty on parameters: its domain is lv2:Port. Parameters keep their scale points.
# 4. doap:maintainer and doap:release on the plug-in, whose domain is doap:Project: the plug-in
#    is declared a doap:Project too.
# 5. The UI lists the feature ui:noUserResize as extension data and the extension data
#    opts:interface as an optional feature; both entries are dropped (opts:interface stays in the
#    UI's extension data).
# 6. The bundle's preset stores the state property <plug-in URI:Program>, which nothing defines;
#    it is defined, with a label, next to the plug-in.

# The marker makes a second run over a corrected file copy it unchanged.
NR == 1 && $0 == marker { corrected = 1 }
corrected { print; next }
NR == 1 { print marker }

function number(text) {
    sub(/^[ \t]*lv2:(minimum|maximum)[ \t]+/, "", text)
    sub(/[ \t]*[;.][ \t]*$/, "", text)
    return text + 0
}

/^[^ \t]/ { minimum = ""; maximum = "" } # a new subject
/^\t[^ \t]/ { list = $1 }                # a new predicate of the subject

/^\t\tlv2:portProperty lv2:connectionOptional ;$/ { next }
/^\tlv2:portProperty / { next }
/^\t\tui:noUserResize ,$/ && list == "lv2:extensionData" { next }
/^\t\topts:interface ,$/ && list == "lv2:optionalFeature" { next }

/^@prefix doap:/ { describesProject = 1 } # the file with the plug-in's description

/^\ta lv2:Plugin ;$/ && describesProject {
    print "\ta lv2:Plugin , doap:Project ;"
    describesPlugin = 1
    next
}

/^\tlv2:minimum[ \t]/ { minimum = number($0) }
/^\tlv2:maximum[ \t]/ { maximum = number($0) }

/^\t\trdf:value[ \t]/ {
    if (minimum == "" || maximum == "") {
        print "lv2-metadata.awk: scale point without a range at line " NR > "/dev/stderr"
        failed = 1
        exit 1
    }

    value = minimum + ($2 + 0) * (maximum - minimum)
    rounded = value >= 0 ? int(value + 0.5) : -int(-value + 0.5)
    printf "\t\trdf:value %d.0 ;\n", rounded
    next
}

{ print }

END {
    if (failed)
        exit 1

    if (describesPlugin && ! corrected)
        print "\nplug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n\trdfs:comment \"The host program the plug-in's preset restores.\" ."
}
