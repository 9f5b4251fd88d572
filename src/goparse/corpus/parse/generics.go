package p

type List[T any] struct {
	next *List[T] `json:"next"`
	val  T
}

type Num interface{ ~int | ~float64 }

func Sum[N Num](xs ...N) (s N) {
	for _, x := range xs {
		s += x
	}
	return
}

type T[P *C, Q any] = map[P]Q
